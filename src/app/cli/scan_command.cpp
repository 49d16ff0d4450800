// clipsnare-cli scan: the link monitor without windows.
#include "cli/commands.h"

#include "capture/adapter_list.h"
#include "capture/capture_rights.h"
#include "capture/link_types.h"
#include "cli/interrupts.h"
#include "cli/options.h"
#include "cli/scan_output.h"
#include "cli/terminal.h"
#include "config/deployment_config.h"
#include "config/setting_keys.h"
#include "config/settings_store.h"
#include "monitor/capture_session.h"
#include "numbers/lenient_number.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cli {

namespace {

// The text commandOptions prints for -h or --help, and for "help scan"; the options it lists are
// the entries of kScanOptions below.
constexpr const char *kScanUsage =
    "Usage: clipsnare-cli scan [OPTIONS]\n"
    "Prints each new link found in live traffic or a capture file as\n"
    "LABEL<TAB>LINK, until the file ends or Ctrl+C (SIGINT, SIGTERM). Streams and\n"
    "media files (in plain HTTP, and inside TLS with a key log) are printed once\n"
    "each by kind (HLS Stream, DASH Stream, MP4 Video, MP3 Audio, ...), never\n"
    "their segments; a video host reached over an encrypted connection whose\n"
    "links cannot be seen, once as HTTPS<TAB>HOST or QUIC<TAB>HOST. Bytes that\n"
    "are not printable ASCII are written as %XX. Notices go to standard error.\n"
    "\n"
    "  -r, --read FILE           read a libpcap or pcapng capture file ('-': standard\n"
    "                            input)\n"
    "  -i, --interface ADAPTER   capture live on ADAPTER (its index or name, as\n"
    "                            'clipsnare-cli adapters' lists them); without -r\n"
    "                            and -i, the adapter clipsnare monitors\n"
    "      --keylog FILE         decrypt the browser's own TLS with its key log (the\n"
    "                            file SSLKEYLOGFILE or --ssl-key-log-file names);\n"
    "                            live, followed as the browser writes it\n"
    "      --save-requests DIR   keep the request of each link found inside TLS in\n"
    "                            DIR (mode 0600; DIR made if missing), for fetch\n"
    "                            --replay\n"
    "      --json                one JSON object per line, with time, kind, duration,\n"
    "                            size, variant and protected\n"
    "      --time                a time column (ISO 8601) before the others\n"
    "      --streams, --no-streams\n"
    "                            print HLS and DASH streams or not, whatever the\n"
    "                            stored switch \"Monitor HLS/DASH\" says\n"
    "      --media, --no-media   the same for MP4, WebM, M4A, MP3 and other files\n"
    "                            (\"Monitor MP4/WebM/M4A\")\n"
    "      --no-config           leave the stored switches out: everything is printed\n"
    "      --deployment FILE     host patterns and hosts (default: $CLIPSNARE_DEPLOYMENT,\n"
    "                            else deployment.ini beside the program, else\n"
    "                            /etc/clipsnare/deployment.ini)\n"
    "      --stats               at the end, the counts of connections seen and\n"
    "                            decrypted, and libpcap's of a live capture\n"
    "  -q, --quiet               no notices, only errors\n"
    "  -h, --help                print this and exit\n"
    "\n"
    "Exit status: 0 the file read or the capture stopped, 2 wrong usage, 3 the\n"
    "capture, the adapter or a file to read cannot be opened or read, 7 standard\n"
    "output cannot be written.\n";

// Only entries with a valueName take a value. None sets repeats, so giving any of these twice is a
// usage error from parseOptions.
constexpr Option kScanOptions[] = {
    {.longName = "read", .shortName = 'r', .valueName = "FILE"},
    {.longName = "interface", .shortName = 'i', .valueName = "ADAPTER"},
    {.longName = "keylog", .valueName = "FILE"},
    {.longName = "save-requests", .valueName = "DIR"},
    {.longName = "json"},
    {.longName = "time"},
    {.longName = "streams"},
    {.longName = "no-streams"},
    {.longName = "media"},
    {.longName = "no-media"},
    {.longName = "no-config"},
    {.longName = "deployment", .valueName = "FILE"},
    {.longName = "stats"},
    {.longName = "quiet", .shortName = 'q'},
    {.longName = "help", .shortName = 'h'},
};

// A switch a flag pair sets: true, false, or left to the store.
std::optional<bool> chosen(const ParsedOptions &options, const char *on, const char *off, QString *conflict)
{
    // With both given, the conflict is recorded but the "on" flag still wins below; the caller
    // must check conflict before using the result. Both calls in scan share one string, so a
    // second conflict overwrites the first.
    if (options.has(on) && options.has(off))
        *conflict = QStringLiteral("--%1 and --%2 exclude each other").arg(QLatin1String(on), QLatin1String(off));
    if (options.has(on))
        return true;
    if (options.has(off))
        return false;
    return std::nullopt;
}

// What a stored switch that is off hides, said once at the start: a scan
// that quietly follows the window program's switches looks broken.
void tellHiddenKinds(std::optional<bool> streams, std::optional<bool> media)
{
    struct Hidden {
        config::SettingKey key;
        const char *menu;
        const char *what;
        const char *remedy;
        std::optional<bool> forced;
    };
    // forced carries the command-line choice. FLV and MP3 have no flag of their own, so their
    // remedy is --no-config and they are never forced.
    const Hidden switches[] = {
        {config::SettingKey::MonitorStreams, "Monitor HLS/DASH", "HLS and DASH streams", "--streams", streams},
        {config::SettingKey::MonitorMedia, "Monitor MP4/WebM/M4A", "media files", "--media", media},
        {config::SettingKey::MonitorFlv, "Monitor FLV Files", "FLV links", "--no-config", std::nullopt},
        {config::SettingKey::MonitorMp3, "Monitor MP3 Files", "MP3 links", "--no-config", std::nullopt},
    };
    for (const Hidden &h : switches) {
        // Skipped when a flag forced the kind either way. Otherwise the switch counts as off only
        // when the leading number of its stored text is 0.
        if (h.forced || numbers::leadingNumber(config::ReadSetting(h.key)) != 0)
            continue;
        const config::SettingKeyInfo &info = config::settingKeyInfo(h.key);
        // The settings file is named by the application the key belongs to, so the user learns
        // which file holds the switch.
        say(QStringLiteral("scan: %1 are not printed: \"%2\" is off in %3 (%4 prints them)")
                .arg(QLatin1String(h.what), QLatin1String(h.menu),
                     config::settingsFilePath(QString::fromLatin1(info.application)), QLatin1String(h.remedy)));
    }
}

// The key log decrypts everything the browser sends: checked before the
// capture starts, its path told but never its content.
int checkKeyLog(const QString &keyLog, bool fromFile, bool quiet)
{
    const QByteArray path = QFile::encodeName(keyLog);
    struct stat status {};
    const bool exists = ::stat(path.constData(), &status) == 0;
    // A missing file is accepted for a live capture, where the browser may create it later, but
    // not when reading a capture file (fromFile). Any stat error other than ENOENT fails in both
    // cases.
    if (!exists && (errno != ENOENT || fromFile)) {
        say(QStringLiteral("cannot read the key log %1: %2").arg(keyLog, QString::fromLocal8Bit(std::strerror(errno))));
        return kExitInput;
    }
    // An existing path must be a regular file and readable now. For a regular file the reason is
    // the errno left by access; otherwise it is "not a regular file".
    if (exists && (!S_ISREG(status.st_mode) || ::access(path.constData(), R_OK) != 0)) {
        say(QStringLiteral("cannot read the key log %1: %2")
                .arg(keyLog, S_ISREG(status.st_mode) ? QString::fromLocal8Bit(std::strerror(errno))
                                                     : QStringLiteral("not a regular file")));
        return kExitInput;
    }
    if (!exists && !quiet)
        say(QStringLiteral("waiting for the key log %1 to appear").arg(keyLog));
    // Only a warning: the scan goes on with a key log that the group or others can read.
    if (exists && (status.st_mode & (S_IRGRP | S_IROTH)))
        say(QStringLiteral("warning: other users can read the key log %1, and with it everything the browser sends "
                           "(chmod 600 %1)")
                .arg(keyLog));
    return kExitOk;
}

// A reader that cannot notice a stop (blocked opening a FIFO that has no
// writer, or reading one that stays silent) must not keep the command
// alive: when the session has not stopped a second later, the command ends
// with what it has printed.
monitor::CaptureSession *stoppingSession = nullptr;
// Does something only while stoppingSession is set, which is just for the time the event loop
// runs; an interrupt before or after it stops nothing.
void stopInHandler()
{
    if (stoppingSession)
        stoppingSession->stop();
}

} // namespace

int scan(const QStringList &arguments)
{
    int exit = kExitOk;
    // Nothing comes back after help was printed or a usage error was said, with exit already set
    // to the status to return.
    const std::optional<ParsedOptions> options = commandOptions("scan", arguments, kScanOptions, kScanUsage, exit);
    if (!options)
        return exit;
    if (!options->operands.isEmpty())
        return usageError("scan", QStringLiteral("unexpected argument '%1'").arg(options->operands.first()));
    QString file = options->value("read");
    const QString adapter = options->value("interface");
    // has() tells "-r ''" apart from no -r at all, because value() is empty in both cases.
    if (options->has("read") && file.isEmpty())
        return usageError("scan", QStringLiteral("-r needs a file name"));
    if (options->has("interface") && adapter.isEmpty())
        return usageError("scan", QStringLiteral("-i needs an adapter"));
    // Checked after the empty-value checks, so "-r '' -i eth0" is reported as a missing file name.
    if (options->has("read") && options->has("interface"))
        return usageError("scan", QStringLiteral("-r and -i exclude each other"));
    QString conflict;
    const std::optional<bool> streams = chosen(*options, "streams", "no-streams", &conflict);
    const std::optional<bool> media = chosen(*options, "media", "no-media", &conflict);
    // Checked only after both pairs were read, so a clash in either pair is caught; when both
    // clash, the media message is the one reported.
    if (!conflict.isEmpty())
        return usageError("scan", conflict);
    const bool quiet = options->has("quiet");
    const bool noConfig = options->has("no-config");
    // "-" becomes /dev/stdin, so standard input is opened like any other path; a non-empty file
    // also selects the file branch below.
    if (file == "-")
        file = QStringLiteral("/dev/stdin");

    const QString keyLog = options->value("keylog");
    if (!keyLog.isEmpty())
        if (const int status = checkKeyLog(keyLog, !file.isEmpty(), quiet); status != kExitOk)
            return status;
    const QString requestFolder = options->value("save-requests");
    // A folder that is not there yet is made, for the user alone: the
    // requests carry the browser's cookies.
    if (options->has("save-requests") && !QFileInfo::exists(requestFolder)
        && ::mkdir(QFile::encodeName(requestFolder).constData(), 0700) != 0) {
        say(QStringLiteral("cannot make %1: %2").arg(requestFolder, QString::fromLocal8Bit(std::strerror(errno))));
        return kExitWrite;
    }
    if (options->has("save-requests") && !QFileInfo(requestFolder).isDir()) {
        say(QStringLiteral("cannot keep requests in %1: not a folder").arg(requestFolder));
        return kExitWrite;
    }
    // An empty --deployment value leaves the choice of file to loadDeployment; a failure returns
    // kExitInput without a message of its own here.
    const std::optional<config::DeploymentConfig> config = loadDeployment(options->value("deployment"));
    if (!config)
        return kExitInput;
    // With --no-config every kind is printed, so there is nothing hidden to tell.
    if (!noConfig && !quiet)
        tellHiddenKinds(streams, media);

    capture::Pktwell library;
    ScanPrinter printer({.json = options->has("json"), .time = options->has("time")}, requestFolder);
    const config::OwnConnections own; // a scan opens no connections of its own
    monitor::CaptureSession session(library, *config, printer, own);
    // streams and media override the store only when a flag set them; nullopt leaves the stored
    // switch in charge.
    session.setSwitchOverrides({.ignoreStore = noConfig, .streams = streams, .media = media});
    QString adapterName;
    if (file.isEmpty()) {
        QString why;
        bool numeric = false;
        // An adapter argument that parses wholly as an integer is taken as an index, anything else
        // as a name.
        const int index = adapter.toInt(&numeric);
        const monitor::AdapterChoice choice = adapter.isEmpty() ? monitor::AdapterChoice::storedDefault()
                                              : numeric         ? monitor::AdapterChoice::byIndex(index)
                                                                : monitor::AdapterChoice::byName(adapter);
        const std::optional<std::vector<capture::Adapter>> adapters = capture::listAdapters(library, &why);
        // On either failure the reason is said and the library is terminated before returning, as
        // at the normal end.
        if (!adapters || !session.selectAdapter(choice, *adapters, &why)) {
            say(why);
            library.terminate();
            return kExitInput;
        }
        // Finds the name of the adapter selectAdapter chose, for the "listening on" notice; if no
        // adapter matches, the name stays empty and the notice says "the stored adapter".
        const int current = library.getCurrentAdapter();
        for (const capture::Adapter &a : *adapters)
            if (a.index == current)
                adapterName = a.name;
    } else {
        session.setCaptureFile(file);
    }
    session.setKeyLog(keyLog);

    int status = kExitOk;
    // Standard output as the lines went: a full disk ends the scan with the
    // reason; a reader that went away (`| head`) ends it quietly.
    const auto checkOutput = [&] {
        const OutputState output = flushOutput();
        if (output.ok || status == kExitWrite)
            return;
        if (!output.readerGone) {
            say("cannot write to standard output: " + output.why);
            status = kExitWrite;
        }
        session.stop();
    };
    QObject::connect(&session, &monitor::CaptureSession::textsProcessed, checkOutput);
    QObject::connect(&session, &monitor::CaptureSession::encryptedHostSeen, [&](const traffic::EncryptedHost &host) {
        printer.encryptedHost(host);
        checkOutput();
    });
    // Only a live capture gets the notice; a file read stays silent.
    QObject::connect(&session, &monitor::CaptureSession::opened, [&](int linkType, int snapLength) {
        if (file.isEmpty() && !quiet)
            say(QStringLiteral("listening on %1, link-type %2, snapshot length %3 bytes")
                    .arg(adapterName.isEmpty() ? QStringLiteral("the stored adapter") : adapterName,
                         QString::fromStdString(capture::linkTypeText(linkType)))
                    .arg(snapLength));
    });
    // Any stop, failed or not, ends the event loop. A failure sets kExitInput and adds the
    // capture-rights hint when captureRightsHintFor has one for the error.
    QObject::connect(&session, &monitor::CaptureSession::stopped, [&](bool failed, const QString &error) {
        if (failed) {
            say(error);
            const QString hint = capture::captureRightsHintFor(error);
            if (!hint.isEmpty())
                say(hint);
            status = kExitInput;
        }
        QCoreApplication::quit();
    });

    // Started before exec, so the signals above are delivered only once the event loop runs.
    session.start();
    {
        stoppingSession = &session;
        QTimer deadline;
        // Armed by an interrupt. If stopped has not quit the loop within 1000 ms, the process
        // flushes stdout and exits at once with kExitOk, skipping the statistics and
        // library.terminate().
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] {
            std::fflush(stdout);
            std::_Exit(kExitOk);
        });
        // A scan runs until Ctrl+C: that is its end, and a success, as
        // tcpdump's is.
        const Interrupts interrupts([&deadline] { deadline.start(1000); }, stopInHandler);
        QCoreApplication::exec();
        // Cleared as soon as the loop returns, so stopInHandler no longer reaches the session.
        stoppingSession = nullptr;
    }
    // Catches a failure in lines written after the last batch was checked.
    checkOutput();
    // The counts go to standard error, so standard output holds only findings.
    if (options->has("stats")) {
        const traffic::EncryptedCounts hellos = session.encryptedCounts();
        const traffic::HttpFlows::Counts tls = session.tlsCounts();
        std::fprintf(stderr,
                     "TLS connections %llu (%llu to video hosts), QUIC connections %llu (%llu to video hosts)\n",
                     static_cast<unsigned long long>(hellos.tls), static_cast<unsigned long long>(hellos.tlsMatched),
                     static_cast<unsigned long long>(hellos.quic), static_cast<unsigned long long>(hellos.quicMatched));
        // The decryption line appears only with a key log or when some TLS connection was
        // followed.
        if (!keyLog.isEmpty() || tls.connections > 0)
            std::fprintf(
                stderr,
                "TLS connections followed %llu: decrypted %llu, without secrets %llu, given up %llu, not "
                "decryptable %llu; records failing authentication %llu; HTTP/2 streams let go %llu\n",
                static_cast<unsigned long long>(tls.connections), static_cast<unsigned long long>(tls.decrypted),
                static_cast<unsigned long long>(tls.withoutSecrets), static_cast<unsigned long long>(tls.givenUp),
                static_cast<unsigned long long>(tls.undecryptable), static_cast<unsigned long long>(tls.failedRecords),
                static_cast<unsigned long long>(tls.streamsLetGo));
        std::fprintf(stderr, "plain HTTP connections followed %llu (given up %llu)\n",
                     static_cast<unsigned long long>(tls.plain), static_cast<unsigned long long>(tls.plainGivenUp));
        if (tls.differingOverlaps > 0)
            std::fprintf(stderr, "TCP segments sent again with other bytes %llu (the first bytes were read)\n",
                         static_cast<unsigned long long>(tls.differingOverlaps));
        // Valid only when the capture was live, as the usage text says for libpcap's counts.
        if (session.stats().valid)
            std::fprintf(stderr, "%u frames received, %u dropped by the kernel, %u by the interface\n",
                         session.stats().received, session.stats().dropped, session.stats().interfaceDropped);
    }
    // Reached on every path that ran the event loop, whatever the status.
    library.terminate();
    return status;
}

} // namespace cli
