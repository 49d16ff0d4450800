// clipsnare-cli fetch: the downloader without a window.
#include "cli/commands.h"

#include "config/deployment_config.h"
#include "config/own_connections.h"
#include "downloads/download_client.h"
#include "downloads/replay_request.h"
#include "streams/stream_saver.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace cli {

namespace {

constexpr const char *kFetchUsage =
    "usage: clipsnare-cli fetch URL -o FILE [--replay REQUEST_FILE] [--header 'NAME: VALUE']...\n"
    "                           [--ca-file FILE] [--timeout SECONDS] [--max-time SECONDS]\n"
    "                           [--deployment FILE] [--stream]\n"
    "Downloads URL (http:// or https://) with the program's own client. Exit\n"
    "status 0 only when the whole file arrived and was written. An HLS or DASH\n"
    "manifest (an address ending in .m3u8 or .mpd, or any with --stream) is\n"
    "saved as one MP4 file (Matroska, as FILE.mkv, for codecs MP4 cannot hold):\n"
    "its segments fetched several at a time with the same fields, AES-128\n"
    "decrypted, joined without re-encoding; a protected (DRM) stream fails at\n"
    "once and says so. A live HLS or DASH stream is recorded until it ends or\n"
    "SIGINT/SIGTERM (Ctrl+C), which keep what has arrived; one that cannot be\n"
    "followed further is kept up to there and exits 1. A file whose\n"
    "download broke off, was stopped (Ctrl+C) or killed goes on from FILE.part\n"
    "on the next fetch of URL.\n"
    "  -o FILE             where the body goes (replaced)\n"
    "  --replay FILE       send this captured request first: unchanged for\n"
    "                      http://; for https:// its method, target and the\n"
    "                      fields a download needs (cookies, referer, agent,\n"
    "                      authorization)\n"
    "  --header 'N: V'     add this field to every request (repeatable)\n"
    "  --ca-file FILE      trust this certificate authority for https://\n"
    "                      instead of the system's\n"
    "  --timeout SECONDS   give up on a connection that stays silent this long\n"
    "                      (default 60)\n"
    "  --max-time SECONDS  give up when the whole transfer takes longer\n"
    "                      (default: no limit)\n"
    "  --deployment FILE   host configuration (default: $CLIPSNARE_DEPLOYMENT, or\n"
    "                      deployment.ini beside the program)\n"
    "  --stream            URL is an HLS or DASH manifest whatever its name\n"
    "  --help              print this and exit\n";

// Seconds as the timers take them: whole, from 1 up to what fits in an int
// of milliseconds.
constexpr int kMaxSeconds = 2147483;

std::optional<int> seconds(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > kMaxSeconds)
        return std::nullopt;
    return value;
}

void printLine(const QString &text)
{
    std::fputs((text + '\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// SIGINT and SIGTERM, turned into a call on the event loop through a pipe
// (a signal handler may only write).
class Interrupts {
public:
    explicit Interrupts(std::function<void()> onSignal) : onSignal_(std::move(onSignal))
    {
        if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        writeEnd_ = pipe_[1];
        struct sigaction action {};
        action.sa_handler = [](int) { (void)!write(writeEnd_, "s", 1); };
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char drained[16];
            while (read(pipe_[0], drained, sizeof drained) > 0) {
            }
            onSignal_();
        });
    }
    ~Interrupts()
    {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        notifier_.reset();
        writeEnd_ = -1;
        for (int fd : pipe_)
            if (fd >= 0)
                close(fd);
    }
    Interrupts(const Interrupts &) = delete;
    Interrupts &operator=(const Interrupts &) = delete;

private:
    std::function<void()> onSignal_;
    int pipe_[2] = {-1, -1};
    static inline int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// A manifest saved as one file, with a progress line on a terminal.
int fetchStream(const QString &url, const QString &output, const QByteArray &captured, const QByteArray &extraFields,
                const QString &caFile)
{
    streams::StreamRequest request;
    request.link = url;
    request.fields = downloads::replayFields(captured);
    for (const QByteArray &line : extraFields.split('\n'))
        if (!line.trimmed().isEmpty())
            request.fields.fields.append(line.trimmed());
    request.caFile = caFile;
    // Nothing monitors this process's traffic; the saver tells it all the same.
    config::OwnConnections own;
    streams::StreamSaver saver(own);
    const bool terminal = isatty(STDOUT_FILENO);
    QObject::connect(&saver, &streams::StreamSaver::progress, [terminal](int done, int total, qint64 bytes) {
        if (!terminal)
            return;
        const QString line = QStringLiteral("\r\033[KSegments %1 of %2, %3 MB")
                                 .arg(done)
                                 .arg(total)
                                 .arg(static_cast<double>(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
        std::fputs(line.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
    });
    QObject::connect(&saver, &streams::StreamSaver::finished, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!saver.start(request, output))
        return kExitFailure;
    // SIGINT and SIGTERM stop a live recording (what arrived is kept) and
    // cancel any other save, leaving nothing behind.
    const Interrupts interrupts([&saver] { saver.stop(); });
    QObject::connect(&saver, &streams::StreamSaver::progress, [&saver, live = false]() mutable {
        if (saver.live() && !live) {
            live = true;
            std::fprintf(stderr, "Recording a live stream: Ctrl+C stops the recording and keeps it\n");
        }
    });
    QCoreApplication::exec();
    if (terminal)
        std::fputs("\n", stdout);
    if (saver.state() != streams::StreamSaver::State::Done) {
        std::fprintf(stderr, "%s\n", saver.error().toLocal8Bit().constData());
        return kExitFailure;
    }
    if (saver.savedPath() != output)
        printLine(QStringLiteral("Saved as %1: its codecs need Matroska").arg(saver.savedPath()));
    printLine(QStringLiteral("Saved %1 s in %2").arg(saver.savedSeconds(), 0, 'f', 1).arg(saver.savedPath()));
    if (saver.piecesMissing() > 0)
        std::fprintf(stderr, "Segments missing from the recording (the server no longer had them): %d\n",
                     saver.piecesMissing());
    if (!saver.notice().isEmpty()) {
        // What arrived is a whole file, but the recording stopped before the
        // stream ended or the user stopped it: no success for a script.
        std::fprintf(stderr, "%s\n", saver.notice().toLocal8Bit().constData());
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace

int fetch(const QStringList &arguments)
{
    QString url, output, replayFile, deploymentPath, caFile;
    QByteArray extraFields;
    int timeoutSeconds = 60;
    int maxSeconds = 0;
    bool stream = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == "--help") {
            std::fputs(kFetchUsage, stdout);
            return kExitOk;
        }
        if (a == "--stream") {
            stream = true;
            continue;
        }
        const bool takesValue = a == "-o" || a == "--replay" || a == "--timeout" || a == "--max-time"
                                || a == "--deployment" || a == "--header" || a == "--ca-file";
        if (takesValue && (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()))
            return usageError("fetch", kFetchUsage, a + " needs a value");
        if (a == "--timeout" || a == "--max-time") {
            const std::optional<int> value = seconds(arguments[++i]);
            if (!value)
                return usageError("fetch", kFetchUsage,
                                  a + QStringLiteral(" takes a whole number of seconds from 1 to %1").arg(kMaxSeconds));
            (a == "--timeout" ? timeoutSeconds : maxSeconds) = *value;
        } else if (a == "-o") {
            output = arguments[++i];
        } else if (a == "--replay") {
            replayFile = arguments[++i];
        } else if (a == "--deployment") {
            deploymentPath = arguments[++i];
        } else if (a == "--header") {
            const QByteArray line = arguments[++i].toUtf8();
            if (!downloads::isFieldLine(line))
                return usageError("fetch", kFetchUsage, "--header takes NAME: VALUE on one line");
            extraFields += line + "\r\n";
        } else if (a == "--ca-file") {
            caFile = arguments[++i];
        } else if (a.startsWith('-') || !url.isEmpty()) {
            return usageError("fetch", kFetchUsage, "unexpected argument " + a);
        } else {
            url = a;
        }
    }
    if (url.isEmpty() || output.isEmpty())
        return usageError("fetch", kFetchUsage, url.isEmpty() ? "no URL" : "no output file (-o)");

    std::optional<QByteArray> captured;
    if (!replayFile.isEmpty()) {
        QFile replay(replayFile);
        if (!replay.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s: %s\n", replayFile.toLocal8Bit().constData(),
                         replay.errorString().toLocal8Bit().constData());
            return kExitFailure;
        }
        captured = replay.readAll();
    }
    const QString path = QUrl(url).path().toLower();
    if (stream || path.endsWith(".m3u8") || path.endsWith(".mpd"))
        return fetchStream(url, output, captured.value_or(QByteArray()), extraFields, caFile);

    const config::DeploymentConfig config = loadDeployment(deploymentPath);

    downloads::DownloadRequest request{url, std::nullopt, false, config.youtubeSiteHost, config.youtubeVideoHost};
    request.extraFields = extraFields;
    request.caFile = caFile;
    config::OwnConnections own;
    downloads::DownloadClient client(own);
    client.setConnectTimeout(timeoutSeconds * 1000);
    client.setIdleTimeout(timeoutSeconds * 1000);
    client.setMaxTime(maxSeconds * 1000);
    request.replay = captured;
    // FILE itself changes only once the whole download is there. What an
    // earlier try of this link left in FILE.part is gone on from.
    downloads::PartFile file(output);
    request.earlier = file.earlierPart(url.toUtf8());
    QString why;
    if (!(request.earlier ? file.openToContinue(&why) : file.open(&why))) {
        std::fprintf(stderr, "Error: Cannot write %s (%s)\n", output.toLocal8Bit().constData(),
                     why.toLocal8Bit().constData());
        return kExitFailure;
    }

    // On a terminal a progress line is redrawn in place as the window would
    // refresh it; status texts are printed as they change.
    const bool terminal = isatty(STDOUT_FILENO);
    bool progressShown = false;
    QString lastStatus;
    QString lastProgress;
    QObject::connect(&client, &downloads::DownloadClient::statusChanged, [&] {
        const downloads::DownloadStatus &v = client.status();
        if (v.status != lastStatus) {
            lastStatus = v.status;
            if (progressShown)
                std::fputs("\r\033[K", stdout);
            progressShown = false;
            printLine(v.status);
        }
        const QString progress = (v.totalKnown ? v.loaded : v.received) + "  " + v.speed + "  " + v.remaining
                                 + (v.totalKnown ? "  " + v.percent : QString());
        if (terminal && progress != lastProgress && client.bytesReceived() > 0) {
            lastProgress = progress;
            std::fputs(("\r\033[K" + progress).toLocal8Bit().constData(), stdout);
            std::fflush(stdout);
            progressShown = true;
        }
    });
    QObject::connect(&client, &downloads::DownloadClient::message,
                     [](const QString &text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); });
    QObject::connect(&client, &downloads::DownloadClient::ended, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);

    if (!client.start(request, &file)) {
        file.discard();
        return kExitFailure;
    }
    // SIGINT and SIGTERM stop the download; what arrived stays in FILE.part
    // for the next fetch of the link to go on from.
    const Interrupts interrupts([&client] {
        client.cancel();
        QCoreApplication::quit();
    });
    if (!client.finished())
        QCoreApplication::exec();
    if (progressShown)
        std::fputs("\n", stdout);
    if (client.state() != downloads::DownloadState::Done) {
        std::fprintf(stderr, "%s\n", client.status().status.toLocal8Bit().constData());
        if (QFile::exists(file.path()) && !file.inPlace())
            std::fprintf(stderr, "What arrived is kept in %s\n", file.path().toLocal8Bit().constData());
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace cli
