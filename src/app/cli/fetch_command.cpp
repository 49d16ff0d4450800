// clipsnare-cli fetch: the downloader and the stream saver without a window.
#include "cli/commands.h"

#include "cli/failure_text.h"
#include "cli/interrupts.h"
#include "cli/options.h"
#include "cli/terminal.h"
#include "config/deployment_config.h"
#include "config/own_connections.h"
#include "downloads/download_client.h"
#include "downloads/free_name.h"
#include "downloads/replay_request.h"
#include "downloads/url_parts.h"
#include "streams/stream_saver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <optional>

namespace cli {

namespace {

// Printed by commandOptions when -h or --help is given, after which fetch returns without doing
// anything.
constexpr const char *kFetchUsage =
    "Usage: clipsnare-cli fetch [OPTIONS] URL\n"
    "Downloads URL (http:// or https://) with the program's own client, or saves\n"
    "an HLS or DASH stream (an address ending in .m3u8 or .mpd, or any with\n"
    "--stream) as one MP4 file (Matroska for codecs MP4 cannot hold): its\n"
    "segments fetched several at a time with the same fields, AES-128 decrypted,\n"
    "joined without re-encoding. A live stream is recorded until it ends or\n"
    "Ctrl+C, which keeps what arrived. A download that broke off, was stopped or\n"
    "killed goes on from FILE.part at the next fetch of URL to the same FILE.\n"
    "Status and progress go to standard error.\n"
    "\n"
    "  -o, --output FILE        write to FILE (replaced once the whole file is there);\n"
    "                           '-' writes to standard output (a stream whole, once\n"
    "                           joined). A FIFO or a device is written in place.\n"
    "                           Without -o: the link's own name in the working\n"
    "                           folder, never replacing a file ('clip (1).mp4')\n"
    "  -O, --output-dir DIR     put the file in DIR\n"
    "      --replay FILE        send this captured request first (scan\n"
    "                           --save-requests writes them): unchanged for http://;\n"
    "                           for https:// its method, target and the fields a\n"
    "                           download needs (cookies, referer, agent, authorization)\n"
    "  -H, --header 'NAME: VALUE'\n"
    "                           add this field to every request (repeatable)\n"
    "      --ca-file FILE       trust this certificate authority for https://\n"
    "      --timeout SECONDS    give up on a connection silent this long (default 60)\n"
    "      --max-time SECONDS   give up when the whole transfer takes longer\n"
    "      --deployment FILE    host configuration (default: $CLIPSNARE_DEPLOYMENT,\n"
    "                           else deployment.ini beside the program, else\n"
    "                           /etc/clipsnare/deployment.ini)\n"
    "      --stream             URL is an HLS or DASH manifest whatever its name\n"
    "  -q, --quiet              no status and no progress, only errors\n"
    "  -v, --verbose            also each request and reply head of a download\n"
    "      --progress           draw the progress line even when standard error is\n"
    "                           no terminal\n"
    "      --no-progress        never draw it\n"
    "  -h, --help               print this and exit\n"
    "\n"
    "Exit status: 0 the whole file written, 2 wrong usage, 3 a file to read cannot\n"
    "be read, 4 network or connection failure, 5 an HTTP error status, 6 TLS or\n"
    "certificate failure, 7 the file cannot be written, 8 a time limit passed,\n"
    "9 protected (DRM) media, 10 part of a stream kept, 1 anything else.\n";

// parseOptions matches arguments against this table. An entry with a valueName takes a value, and
// only header repeats, so giving any other option twice is a usage error.
constexpr Option kFetchOptions[] = {
    {.longName = "output", .shortName = 'o', .valueName = "FILE"},
    {.longName = "output-dir", .shortName = 'O', .valueName = "DIR"},
    {.longName = "replay", .valueName = "FILE"},
    {.longName = "header", .shortName = 'H', .valueName = "'NAME: VALUE'", .repeats = true},
    {.longName = "ca-file", .valueName = "FILE"},
    {.longName = "timeout", .valueName = "SECONDS"},
    {.longName = "max-time", .valueName = "SECONDS"},
    {.longName = "deployment", .valueName = "FILE"},
    {.longName = "stream"},
    {.longName = "quiet", .shortName = 'q'},
    {.longName = "verbose", .shortName = 'v'},
    {.longName = "progress"},
    {.longName = "no-progress"},
    {.longName = "help", .shortName = 'h'},
};

// Seconds as the timers take them: whole, from 1 up to what fits in an int
// of milliseconds.
constexpr int kMaxSeconds = 2147483;

// Rejects text that is not a whole number, zero, negatives and anything above kMaxSeconds. For
// example, 2147484 fails because 2147484000 ms would pass the int maximum of 2147483647, while
// 2147483 gives 2147483000 ms and fits.
std::optional<int> seconds(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > kMaxSeconds)
        return std::nullopt;
    return value;
}

// What the fetch was asked for, checked.
struct FetchPlan {
    QString url;
    bool stream = false;
    bool toStandardOutput = false;
    QString path; // where the file goes
    bool nameChosen = false; // from the link, not given: nothing is replaced
    // Holds the captured request; hasReplay tells a given but empty file apart from no --replay at
    // all.
    QByteArray replay; // the captured request, when one was given
    bool hasReplay = false;
    // Each --header line, with "\r\n" appended, one after another.
    QByteArray extraFields;
    QString caFile;
    int timeoutSeconds = 60;
    // Stays 0 when --max-time was not given; fetchStream then starts no timer.
    int maxSeconds = 0;
    QString deploymentPath;
    bool quiet = false;
    bool verbose = false;
    ProgressLine::Show progress = ProgressLine::Show::Auto;
};

// "host:port" of an address, as a connection failure names it.
QString whereOf(const QString &address)
{
    // Names the remote as ParseUrl splits it, e.g. "example.com:443", for the texts reportOf
    // writes.
    const downloads::RemoteAddress remote = downloads::ParseUrl(address);
    return remote.host + ':' + remote.port;
}

// A link's own file name, for a download that was given none: its last
// path segment made safe, or "index.html" for a bare folder, as wget names
// it. A stream is named for its manifest, as one MP4 file.
QString nameOfLink(const QString &url, bool stream)
{
    // A stream becomes one MP4 file, so its name takes that extension whatever the manifest's own.
    if (stream)
        return downloads::suggestedFileName(url, QStringLiteral("mp4"));
    const QString path = QUrl(url).path();
    if (path.isEmpty() || path.endsWith('/'))
        return QStringLiteral("index.html");
    QString name = downloads::suggestedFileName(url, QStringLiteral("x"));
    // If nothing is left after the placeholder extension is taken off, the link falls back to
    // "index.html" below.
    name.chop(2); // the placeholder extension: a plain file keeps its own
    return name.isEmpty() ? QStringLiteral("index.html") : name;
}

// The lines of a head, each after a marker, as curl -v shows them.
void showHead(const QByteArray &head, const char *marker)
{
    // Splits on LF and drops a trailing CR, so each line of an HTTP head prints once, e.g. "> GET
    // / HTTP/1.1". Blank lines, including the one that ends the head, are skipped.
    for (QByteArray line : head.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        std::fprintf(stderr, "%s %s\n", marker, line.constData());
    }
    std::fflush(stderr);
}

int fetchFile(const FetchPlan &plan)
{
    const std::optional<config::DeploymentConfig> config = loadDeployment(plan.deploymentPath);
    // An unusable deployment file counts as a file that cannot be read (status 3).
    if (!config)
        return kExitInput;
    downloads::DownloadRequest request{plan.url, std::nullopt, false, config->youtubeSiteHost,
                                       config->youtubeVideoHost};
    request.extraFields = plan.extraFields;
    request.caFile = plan.caFile;
    if (plan.hasReplay)
        request.replay = plan.replay;

    // FILE itself changes only once the whole download is there. What an
    // earlier try of this link left in FILE.part is gone on from.
    downloads::PartFile file(plan.path);
    QString why;
    bool opened = false;
    // Standard output has no part file, so nothing is resumed there and no earlier part is looked
    // up.
    if (plan.toStandardOutput) {
        opened = file.openStandardOutput(&why);
    } else {
        // The name was picked by fetch itself, so a file already there must not be replaced.
        if (plan.nameChosen)
            file.keepExisting();
        // The earlier part is keyed by the link's bytes, so a FILE.part left by a different link
        // is not continued.
        request.earlier = file.earlierPart(plan.url.toUtf8());
        opened = request.earlier ? file.openToContinue(&why) : file.open(&why);
    }
    // Fails before any connection is made, with the write status (7).
    if (!opened) {
        say(QStringLiteral("cannot write %1: %2").arg(plan.path, why));
        return kExitWrite;
    }

    config::OwnConnections own; // nothing monitors this process's traffic
    downloads::DownloadClient client(own);
    // Seconds are capped at kMaxSeconds, so the product fits an int; the default of 60 gives 60000
    // ms, for both connecting and silence.
    client.setConnectTimeout(plan.timeoutSeconds * 1000);
    client.setIdleTimeout(plan.timeoutSeconds * 1000);
    client.setMaxTime(plan.maxSeconds * 1000);
    // --quiet wins over --progress.
    ProgressLine progress(plan.quiet ? ProgressLine::Show::Never : plan.progress);
    if (!plan.quiet && plan.nameChosen)
        say("saving to " + plan.path);
    if (!plan.quiet && request.earlier)
        say(QStringLiteral("going on from %1.part at %2").arg(plan.path, sizeText(request.earlier->have)));

    QElapsedTimer clock;
    // Stays -1 until the first body update, then holds resumedFrom(), so the rate counts only this
    // connection's bytes. For example, resumed at 40 MB and at 50 MB after 5 s, the rate is 2
    // MB/s, not 10.
    qint64 startBytes = -1; // what the file held when this connection's body began
    QString lastAddress = plan.url;
    QObject::connect(&client, &downloads::DownloadClient::requestSent, [&](const QByteArray &head) {
        if (plan.verbose) {
            progress.clear();
            showHead(head, ">");
        }
    });
    // The clock restarts on every reply head, so time spent on redirects is left out of the rate.
    QObject::connect(&client, &downloads::DownloadClient::replyHeadRead, [&](const QString &head) {
        // The rate counts from the reply (the last, after redirects).
        clock.start();
        if (plan.verbose) {
            progress.clear();
            showHead(head.toLatin1(), "<");
        }
    });
    QObject::connect(&client, &downloads::DownloadClient::statusChanged, [&] {
        const downloads::DownloadStatus &status = client.status();
        // Each new address is reported once; repeated status updates for the same address say
        // nothing.
        if (!status.address.isEmpty() && status.address != lastAddress) {
            lastAddress = status.address;
            if (!plan.quiet)
                say("redirected to " + lastAddress);
        }
        // The progress line is drawn only while the body arrives.
        if (client.state() != downloads::DownloadState::ReceivingBody)
            return;
        if (startBytes < 0)
            startBytes = client.resumedFrom();
        // Elapsed time is at least 1 ms, so the rate never divides by zero; 0 ms counts as 0.001
        // s.
        const double elapsed = std::max<qint64>(clock.isValid() ? clock.elapsed() : 0, 1) / 1000.0;
        const double rate = static_cast<double>(client.bytesReceived() - startBytes) / elapsed;
        QString line = "  " + sizeText(client.bytesReceived());
        if (client.contentLength() > 0) {
            const qint64 left = client.contentLength() - client.bytesReceived();
            line += " / " + sizeText(client.contentLength()) + "  " + rateText(rate);
            // The time left is shown only once bytes are arriving, since left / 0 has no meaning.
            if (rate > 0)
                line += QStringLiteral("  %1 s left").arg(static_cast<qint64>(static_cast<double>(left) / rate));
            // Integer percent, e.g. 750 of 1000 bytes gives 75%.
            line += QStringLiteral("  %1%").arg(client.bytesReceived() * 100 / client.contentLength());
        } else {
            line += "  " + rateText(rate);
        }
        progress.draw(line);
    });
    // Queued, so quit runs from the event loop after the emitting code has returned, including
    // when ended is emitted before exec starts.
    QObject::connect(&client, &downloads::DownloadClient::ended, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);

    // A start that fails at once leaves no part file behind and is reported against the link as
    // given.
    if (!client.start(request, &file)) {
        file.discard();
        const FailureReport report = reportOf(client.failure(), whereOf(plan.url));
        say(report.text);
        return report.exitStatus;
    }
    // SIGINT and SIGTERM stop the download; what arrived stays in FILE.part
    // for the next fetch of the link to go on from.
    Interrupts interrupts([&client] {
        client.cancel();
        QCoreApplication::quit();
    });
    // The client may finish during start(); exec would then wait with nothing left to end it.
    if (!client.finished())
        QCoreApplication::exec();

    const bool done = client.state() == downloads::DownloadState::Done;
    if (done) {
        // The average counts only the bytes this run fetched, not the ones already in the part
        // file.
        const double elapsed = std::max<qint64>(clock.isValid() ? clock.elapsed() : 0, 1) / 1000.0;
        const qint64 got = client.bytesReceived() - client.resumedFrom();
        progress.finish(QStringLiteral("  %1 in %2 s, %3 on average")
                            .arg(sizeText(got))
                            .arg(elapsed, 0, 'f', 1)
                            .arg(rateText(static_cast<double>(got) / elapsed)));
    } else {
        progress.clear();
    }
    // A part is worth mentioning only for a failed download written to a real file: standard
    // output, a FIFO or a device is written in place and keeps no part.
    const bool kept = !done && !file.inPlace() && QFile::exists(file.path());
    if (interrupts.signal() != 0) {
        if (kept)
            say("stopped; what arrived is kept in " + file.path());
        // endBySignal does not return, so an interrupted download prints no failure report below.
        interrupts.endBySignal();
    }
    if (!done) {
        // Names the host of the last redirect, where the failure happened, rather than the first
        // link.
        const FailureReport report = reportOf(client.failure(), whereOf(lastAddress));
        say(report.text);
        if (kept)
            say("what arrived is kept in " + file.path());
        return report.exitStatus;
    }
    // Standard output carries the file itself, so no "saved" line is written for it.
    if (!plan.quiet && !plan.toStandardOutput)
        say(QStringLiteral("saved %1 (%2)").arg(file.target(), sizeText(client.bytesReceived())));
    return kExitOk;
}

int fetchStream(const FetchPlan &plan)
{
    streams::StreamRequest request;
    request.link = plan.url;
    // Fields come from the captured request, or from an empty one when none was given; each
    // --header line is added after them with its CR trimmed off.
    request.fields = downloads::replayFields(plan.hasReplay ? plan.replay : QByteArray());
    for (const QByteArray &line : plan.extraFields.split('\n'))
        if (!line.trimmed().isEmpty())
            request.fields.fields.append(line.trimmed());
    request.caFile = plan.caFile;
    config::OwnConnections own; // nothing monitors this process's traffic
    streams::StreamSaver saver(own);
    // The stream saver takes one transfer timeout; it has no separate connect timeout and no
    // whole-transfer limit, so --max-time is kept by the timer below.
    saver.setTransferTimeout(plan.timeoutSeconds * 1000);
    ProgressLine progress(plan.quiet ? ProgressLine::Show::Never : plan.progress);
    bool liveSaid = false;
    // --max-time: a recording stops there and keeps what arrived, any
    // other save is given up.
    bool timeLimitPassed = false;
    QTimer maxTime;
    maxTime.setSingleShot(true);
    // A live recording is stopped so that what arrived is saved; any other save is cancelled.
    // Either way, timeLimitPassed chooses the time-limit status later.
    QObject::connect(&maxTime, &QTimer::timeout, [&] {
        timeLimitPassed = true;
        if (saver.live())
            saver.stop();
        else
            saver.cancel();
    });
    if (plan.maxSeconds > 0)
        maxTime.start(plan.maxSeconds * 1000);
    QObject::connect(&saver, &streams::StreamSaver::progress, [&](int done, int total, qint64 bytes) {
        // The live notice is said once, on the first progress of a live stream.
        if (saver.live() && !liveSaid && !plan.quiet) {
            liveSaid = true;
            say("recording a live stream: Ctrl+C stops the recording and keeps it");
        }
        progress.draw(saver.live()
                          ? QStringLiteral("  %1 segments, %2").arg(done).arg(sizeText(bytes))
                          : QStringLiteral("  segment %1 of %2, %3").arg(done).arg(total).arg(sizeText(bytes)));
    });
    QObject::connect(&saver, &streams::StreamSaver::finished, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!plan.quiet && plan.nameChosen)
        say("saving to " + plan.path);
    // The only failure handled here is a save already running. The saver writes "-" as standard
    // output.
    if (!saver.start(request, plan.toStandardOutput ? QStringLiteral("-") : plan.path)) {
        say("a save is running already");
        return kExitFailure;
    }
    // SIGINT and SIGTERM stop a live recording (what arrived is kept) and
    // cancel any other save, leaving nothing behind.
    Interrupts interrupts([&saver] { saver.stop(); });
    // Unlike fetchFile, the loop is always entered: only the queued finished signal ends it.
    QCoreApplication::exec();
    progress.clear();
    const bool done = saver.state() == streams::StreamSaver::State::Done;
    int status = kExitOk;
    if (done) {
        // The saver chose a different file than asked for; the message says its codecs needed
        // Matroska.
        if (saver.savedPath() != plan.path && !plan.toStandardOutput)
            say(QStringLiteral("saved as %1: its codecs need Matroska").arg(saver.savedPath()));
        if (!plan.quiet)
            say(QStringLiteral("saved %1 (%2 s)").arg(saver.savedPath()).arg(saver.savedSeconds(), 0, 'f', 1));
        // Missing segments still give a whole file, but the status is partial (10).
        if (saver.piecesMissing() > 0) {
            say(QStringLiteral("segments missing from the recording (the server no longer had them): %1")
                    .arg(saver.piecesMissing()));
            status = kExitPartial;
        }
        // What arrived is a whole file, but the recording stopped before the
        // stream ended: no success for a script.
        if (!saver.notice().isEmpty()) {
            say(saver.notice());
            status = kExitPartial;
        }
    }
    // Ends the process here after the save messages above; the time-limit and failure reports
    // below are not reached.
    if (interrupts.signal() != 0)
        interrupts.endBySignal();
    // The time limit takes precedence over a partial save or any other failure.
    if (timeLimitPassed) {
        say(done ? QStringLiteral("the recording stopped at %1 s (--max-time); what arrived is saved")
                       .arg(plan.maxSeconds)
                 : QStringLiteral("the transfer took longer than %1 s (--max-time)").arg(plan.maxSeconds));
        return kExitTimeLimit;
    }
    if (!done) {
        const FailureReport report = reportOf(saver);
        say(report.text);
        return report.exitStatus;
    }
    return status;
}

} // namespace

int fetch(const QStringList &arguments)
{
    int exit = kExitOk;
    // On a parse error or --help, commandOptions has already printed and set the status, which is
    // returned as it is.
    const std::optional<ParsedOptions> options = commandOptions("fetch", arguments, kFetchOptions, kFetchUsage, exit);
    if (!options)
        return exit;
    if (options->operands.isEmpty())
        return usageError("fetch", QStringLiteral("no link given"));
    if (options->operands.size() > 1)
        return usageError("fetch", QStringLiteral("one link at a time (got '%1' too)").arg(options->operands[1]));

    FetchPlan plan;
    plan.url = options->operands.first();
    const QString scheme = QUrl(plan.url).scheme().toLower();
    if (scheme != "http" && scheme != "https")
        return usageError("fetch", scheme.isEmpty()
                                       ? QStringLiteral("'%1' is no http:// or https:// link").arg(plan.url)
                                       : QStringLiteral("%1:// links cannot be fetched, only http:// and "
                                                        "https:// ones")
                                             .arg(scheme));
    // Both options are checked the same way; the name picks which field of the plan takes the
    // value.
    for (const char *name : {"timeout", "max-time"}) {
        if (!options->has(name))
            continue;
        const std::optional<int> value = seconds(options->value(name));
        if (!value)
            return usageError("fetch", QStringLiteral("--%1 takes a whole number of seconds from 1 to %2")
                                           .arg(QLatin1String(name))
                                           .arg(kMaxSeconds));
        (QLatin1String(name) == QLatin1String("timeout") ? plan.timeoutSeconds : plan.maxSeconds) = *value;
    }
    for (const QString &header : options->all("header")) {
        const QByteArray line = header.toUtf8();
        // A header that is not one "NAME: VALUE" line is refused before anything is sent.
        if (!downloads::isFieldLine(line))
            return usageError("fetch", QStringLiteral("--header takes NAME: VALUE on one line"));
        plan.extraFields += line + "\r\n";
    }
    if (options->has("progress") && options->has("no-progress"))
        return usageError("fetch", QStringLiteral("--progress and --no-progress exclude each other"));
    plan.progress = options->has("progress")      ? ProgressLine::Show::Always
                    : options->has("no-progress") ? ProgressLine::Show::Never
                                                  : ProgressLine::Show::Auto;
    plan.quiet = options->has("quiet");
    // --quiet turns off --verbose too.
    plan.verbose = options->has("verbose") && !plan.quiet;
    plan.caFile = options->value("ca-file");
    plan.deploymentPath = options->value("deployment");
    // Only the path is tested, so "a.M3U8?x=1" counts as a stream, while a query ending in ".mpd"
    // does not.
    const QString path = QUrl(plan.url).path().toLower();
    plan.stream = options->has("stream") || path.endsWith(".m3u8") || path.endsWith(".mpd");

    if (options->has("replay")) {
        QFile replay(options->value("replay"));
        if (!replay.open(QIODevice::ReadOnly)) {
            say(QStringLiteral("cannot read %1: %2").arg(replay.fileName(), replay.errorString()));
            // An unreadable replay file is input that cannot be read (3), not wrong usage.
            return kExitInput;
        }
        plan.replay = replay.readAll();
        plan.hasReplay = true;
    }

    // Where the file goes.
    const QString folder = options->value("output-dir");
    // The folder must exist already; it is not created.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        say(QStringLiteral("cannot write into %1: not a folder").arg(folder));
        return kExitWrite;
    }
    const QString output = options->value("output");
    // "-o ''" is refused, since an empty name would otherwise fall back to the link's own name.
    if (options->has("output") && output.isEmpty())
        return usageError("fetch", QStringLiteral("-o needs a file name ('-' for standard output)"));
    if (output == "-") {
        plan.toStandardOutput = true;
        // Only a label for messages; nothing is opened by this name.
        plan.path = QStringLiteral("standard output");
    } else if (!output.isEmpty()) {
        // A relative -o name goes into the -O folder; an absolute one ignores the folder.
        plan.path = folder.isEmpty() || QFileInfo(output).isAbsolute() ? output : QDir(folder).filePath(output);
    } else {
        // The name comes from the link and is placed in the -O folder, or the working folder when
        // none is given.
        const QString named =
            QDir(folder.isEmpty() ? QStringLiteral(".") : folder).filePath(nameOfLink(plan.url, plan.stream));
        // What an earlier try of this very link left is gone on from;
        // anything else of that name is passed by.
        const bool earlier = !plan.stream && !QFileInfo::exists(named)
                             && downloads::PartFile(named).earlierPart(plan.url.toUtf8()).has_value();
        // The link's own name is kept only when it is free and its part came from this very link;
        // otherwise freeName supplies one that is free, or nothing if none can be found.
        plan.path = earlier ? named : downloads::freeName(named);
        if (plan.path.isEmpty()) {
            say("no free name beside " + named);
            return kExitWrite;
        }
        // QDir(".") gives "./clip.mp4"; messages show "clip.mp4".
        if (plan.path.startsWith("./"))
            plan.path.remove(0, 2);
        plan.nameChosen = true;
    }
    return plan.stream ? fetchStream(plan) : fetchFile(plan);
}

} // namespace cli
