// clipsnare-cli scan: the link monitor without windows.
#include "cli/commands.h"

#include "capture/adapter_list.h"
#include "config/deployment_config.h"
#include "monitor/capture_session.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

namespace cli {

namespace {

constexpr const char *kScanUsage =
    "usage: clipsnare-cli scan [-r FILE | -i ADAPTER] [--keylog FILE] [--save-requests DIR]\n"
    "                          [--deployment FILE] [--json] [--stats]\n"
    "Prints each new link found as LABEL<TAB>LINK (control characters in them\n"
    "written as %XX), until the file ends or SIGINT/SIGTERM. A video host reached\n"
    "over an encrypted connection, whose links cannot be seen, is printed once\n"
    "per host and protocol as HTTPS<TAB>HOST or QUIC<TAB>HOST. Streams and media\n"
    "files (in plain HTTP, and inside TLS with a key log) are printed once each,\n"
    "by their kind (HLS Stream, DASH Stream, MP4 Video, MP3 Audio, ...;\n"
    "\"(protected: cannot be saved)\" for DRM), never their segments; --json adds\n"
    "kind, duration, size, variant and protected, and a line {\"update\":true,...}\n"
    "with the variant the player chose and the duration once its playlist passes.\n"
    "The settings \"Monitor HLS/DASH\" and \"Monitor MP4/WebM/M4A\" are followed.\n"
    "  -r FILE            read a libpcap or pcapng capture file\n"
    "  -i ADAPTER         capture live on ADAPTER (0-based index or device name);\n"
    "                     without -r and -i the stored default adapter is used\n"
    "  --keylog FILE      decrypt the browser's own TLS with its key log (the file\n"
    "                     SSLKEYLOGFILE or --ssl-key-log-file names); live, the\n"
    "                     file is followed as the browser writes it. Secrets\n"
    "                     inside a pcapng file are used without this option.\n"
    "                     A host whose connection was decrypted is not printed\n"
    "                     as HTTPS<TAB>HOST.\n"
    "  --save-requests DIR\n"
    "                     write the request of each link found inside TLS to a\n"
    "                     file of its own in DIR (mode 0600), for fetch --replay;\n"
    "                     --json names the file as \"request\"\n"
    "  --deployment FILE  host patterns and hosts (default: $CLIPSNARE_DEPLOYMENT,\n"
    "                     or deployment.ini beside the program)\n"
    "  --json             one JSON object per line instead of LABEL<TAB>LINK\n"
    "                     ({\"encrypted\":\"tls\"|\"quic\",\"host\":...} for a host)\n"
    "  --stats            at the end, print on standard error how many TLS and QUIC\n"
    "                     connections were seen and matched (with a key log:\n"
    "                     those not decrypted), how many TLS connections were\n"
    "                     decrypted, had no secrets, were given up at a bound,\n"
    "                     and how many records failed authentication; and for a\n"
    "                     live capture libpcap's counters (received, dropped)\n"
    "  --help             print this and exit\n";

// Labels and links come from traffic that anyone on the segment can shape:
// every byte that is not printable ASCII (a control character could start a
// line or a column of its own, a C1 byte such as 0x9B drives a terminal)
// leaves as %XX, as a URL would carry it.
QByteArray escaped(std::string_view bytes)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F)
            out += '%' + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

// A JSON string in plain ASCII: every other character as a \u escape (with
// a surrogate pair past U+FFFF), so that the output is valid UTF-8 whatever
// the text held.
QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\')
            out += '\\' + QByteArray(1, static_cast<char>(u));
        else if (u >= 0x20 && u < 0x7F)
            out += static_cast<char>(u);
        else
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
    }
    return out + '"';
}

// The frame's text is one byte per character: a link's bytes are the
// characters U+0000 to U+00FF.
QString bytesAsCharacters(const std::string &bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A request read inside TLS, kept for replay: a new file in the folder,
// readable by the user alone (it holds the browser's cookies). The path, or
// empty when it could not be written.
QByteArray saveRequest(const QString &folder, const std::string &request)
{
    for (int n = 1; n < 100000; ++n) {
        QByteArray path = QFile::encodeName(folder + QStringLiteral("/request-%1.txt").arg(n));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        const bool written = ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
        if (::close(fd) != 0 || !written) {
            ::unlink(path.constData());
            break;
        }
        return path;
    }
    std::fprintf(stderr, "The request could not be saved in %s\n", folder.toLocal8Bit().constData());
    return {};
}

// Here every link stays open for the whole run: each is printed once.
class PrintingRegistry : public monitor::FoundLinkRegistry {
public:
    PrintingRegistry(bool json, QString requestFolder) : json_(json), requestFolder_(std::move(requestFolder)) {}
    bool isOpen(const std::string &link) const override { return open_.contains(link); }
    void open(const monitor::LinkOffer &offer) override
    {
        open_.insert(offer.link);
        // Only links found inside TLS: a plain request's replay text is in
        // the capture anyway.
        QByteArray saved;
        if (!requestFolder_.isEmpty() && offer.replay && offer.link.starts_with("https://"))
            saved = saveRequest(requestFolder_, *offer.replay);
        QByteArray line;
        if (json_) {
            line =
                "{\"label\":" + jsonString(QString::fromStdString(offer.label)) + ",\"link\":"
                + jsonString(bytesAsCharacters(offer.link)) + ",\"colour\":" + QByteArray::number(offer.colour)
                + ",\"mp3\":" + (offer.mp3.value_or(false) ? "true" : "false")
                + ",\"replay\":" + (offer.replay ? "true" : "false")
                + (offer.kind.empty() ? QByteArray() : ",\"kind\":" + jsonString(QString::fromStdString(offer.kind)))
                + (offer.duration ? ",\"duration\":" + QByteArray::number(*offer.duration, 'f', 3) : QByteArray())
                + (offer.size ? ",\"size\":" + QByteArray::number(static_cast<qulonglong>(*offer.size)) : QByteArray())
                + (offer.variant.empty() ? QByteArray()
                                         : ",\"variant\":" + jsonString(QString::fromStdString(offer.variant)))
                + (offer.protectedStream ? QByteArray(",\"protected\":true") : QByteArray())
                + (saved.isEmpty() ? QByteArray() : ",\"request\":" + jsonString(QFile::decodeName(saved))) + "}\n";
        } else {
            line = escaped(offer.label) + '\t' + escaped(offer.link) + '\n';
        }
        // Flushed after each batch of request texts (textsProcessed), not
        // per line: a scan of a large file prints thousands.
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    }

    // The variant the browser chose of a stream printed before, and its
    // duration: a line of its own in JSON.
    void update(const monitor::LinkOffer &news) override
    {
        if (!json_ || !open_.contains(news.link))
            return;
        const QByteArray line =
            "{\"update\":true,\"link\":" + jsonString(bytesAsCharacters(news.link))
            + (news.duration ? ",\"duration\":" + QByteArray::number(*news.duration, 'f', 3) : QByteArray())
            + (news.variant.empty() ? QByteArray() : ",\"variant\":" + jsonString(QString::fromStdString(news.variant)))
            + "}\n";
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    }

private:
    bool json_;
    QString requestFolder_;
    std::unordered_set<std::string> open_;
};

// SIGINT and SIGTERM ask the session to stop. A reader that cannot notice
// (blocked opening a FIFO that has no writer, or reading one that stays
// silent) must not keep the command alive: when the session has not stopped
// a second later, the command ends anyway with what it has printed.
class StopOnSignals {
public:
    explicit StopOnSignals(monitor::CaptureSession &session)
    {
        session_ = &session;
        if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
            pipe_[0] = pipe_[1] = -1;
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        if (pipe_[0] >= 0) {
            notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
                char drained[16];
                while (read(pipe_[0], drained, sizeof drained) > 0) {
                }
                if (!deadline_.isActive())
                    deadline_.start(kGraceMs);
            });
        }
        deadline_.setSingleShot(true);
        QObject::connect(&deadline_, &QTimer::timeout, [] {
            std::fflush(stdout);
            std::_Exit(kExitOk);
        });
    }
    ~StopOnSignals()
    {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        session_ = nullptr;
        notifier_.reset();
        for (int fd : pipe_)
            if (fd >= 0)
                close(fd);
    }

private:
    static constexpr int kGraceMs = 1000;

    static void onSignal(int)
    {
        if (session_)
            session_->stop();
        if (pipe_[1] >= 0)
            (void)!write(pipe_[1], "s", 1);
    }

    static inline monitor::CaptureSession *session_ = nullptr;
    static inline int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer deadline_;
};

} // namespace

int scan(const QStringList &arguments)
{
    QString file, adapter, deploymentPath, keyLog, requestFolder;
    bool json = false;
    bool stats = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool takesValue =
            a == "-r" || a == "-i" || a == "--deployment" || a == "--keylog" || a == "--save-requests";
        if (takesValue && i + 1 >= arguments.size())
            return usageError("scan", kScanUsage, a + " needs a value");
        if (a == "--help") {
            std::fputs(kScanUsage, stdout);
            return kExitOk;
        }
        if ((a == "-r" || a == "-i") && arguments[i + 1].isEmpty())
            return usageError("scan", kScanUsage, a + (a == "-r" ? " needs a file name" : " needs an adapter"));
        if (a == "-r")
            file = arguments[++i];
        else if (a == "-i")
            adapter = arguments[++i];
        else if (a == "--deployment")
            deploymentPath = arguments[++i];
        else if (a == "--keylog")
            keyLog = arguments[++i];
        else if (a == "--save-requests")
            requestFolder = arguments[++i];
        else if (a == "--json")
            json = true;
        else if (a == "--stats")
            stats = true;
        else
            return usageError("scan", kScanUsage, "unknown option " + a);
    }
    if (!file.isEmpty() && !adapter.isEmpty())
        return usageError("scan", kScanUsage, "-r and -i exclude each other");

    if (!keyLog.isEmpty()) {
        // Checked before the capture starts. Its path is told, never its content.
        const QByteArray path = QFile::encodeName(keyLog);
        struct stat status {};
        const bool exists = ::stat(path.constData(), &status) == 0;
        if (!exists && (errno != ENOENT || !file.isEmpty())) {
            std::fprintf(stderr, "The key log %s cannot be read: %s\n", path.constData(), std::strerror(errno));
            return kExitFailure;
        }
        if (exists && (!S_ISREG(status.st_mode) || ::access(path.constData(), R_OK) != 0)) {
            std::fprintf(stderr, "The key log %s cannot be read: %s\n", path.constData(),
                         S_ISREG(status.st_mode) ? std::strerror(errno) : "not a regular file");
            return kExitFailure;
        }
        if (!exists)
            std::fprintf(stderr, "Waiting for the key log %s to appear\n", path.constData());
    }
    if (!requestFolder.isEmpty() && !QFileInfo(requestFolder).isDir()) {
        std::fprintf(stderr, "%s is not a folder\n", QFile::encodeName(requestFolder).constData());
        return kExitFailure;
    }

    const config::DeploymentConfig config = loadDeployment(deploymentPath);

    capture::Pktwell library;
    PrintingRegistry registry(json, requestFolder);
    const config::OwnConnections own; // a scan opens no connections of its own
    monitor::CaptureSession session(library, config, registry, own);
    if (file.isEmpty()) {
        QString why;
        bool numeric = false;
        const int index = adapter.toInt(&numeric);
        const monitor::AdapterChoice choice = adapter.isEmpty() ? monitor::AdapterChoice::storedDefault()
                                              : numeric         ? monitor::AdapterChoice::byIndex(index)
                                                                : monitor::AdapterChoice::byName(adapter);
        const std::optional<std::vector<capture::Adapter>> adapters = capture::listAdapters(library, &why);
        if (!adapters || !session.selectAdapter(choice, *adapters, &why)) {
            std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
            library.terminate();
            return kExitFailure;
        }
    } else {
        session.setCaptureFile(file);
    }
    session.setKeyLog(keyLog);

    QObject::connect(&session, &monitor::CaptureSession::textsProcessed, [] { std::fflush(stdout); });
    QObject::connect(&session, &monitor::CaptureSession::encryptedHostSeen, [json](const traffic::EncryptedHost &host) {
        const bool quic = host.protocol == traffic::EncryptedProtocol::Quic;
        const QByteArray line =
            json ? "{\"encrypted\":\"" + QByteArray(quic ? "quic" : "tls") + "\",\"host\":" + jsonString(host.name)
                       + "}\n"
                 : QByteArray(quic ? "QUIC" : "HTTPS") + '\t' + escaped(host.name.toStdString()) + '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        std::fflush(stdout);
    });
    int status = kExitOk;
    QObject::connect(&session, &monitor::CaptureSession::stopped, [&](bool failed, const QString &error) {
        if (failed) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            status = kExitFailure;
        }
        QCoreApplication::quit();
    });

    session.start();
    {
        StopOnSignals stopOnSignals(session);
        QCoreApplication::exec();
    }
    if (stats) {
        const traffic::EncryptedCounts counts = session.encryptedCounts();
        std::fprintf(stderr, "TLS connections %llu (%llu matched), QUIC connections %llu (%llu matched)\n",
                     static_cast<unsigned long long>(counts.tls), static_cast<unsigned long long>(counts.tlsMatched),
                     static_cast<unsigned long long>(counts.quic), static_cast<unsigned long long>(counts.quicMatched));
    }
    if (stats) {
        const traffic::HttpFlows::Counts tls = session.tlsCounts();
        std::fprintf(
            stderr, "TLS decrypted %llu, without secrets %llu, given up %llu, records failing authentication %llu\n",
            static_cast<unsigned long long>(tls.decrypted), static_cast<unsigned long long>(tls.withoutSecrets),
            static_cast<unsigned long long>(tls.givenUp), static_cast<unsigned long long>(tls.failedRecords));
    }
    if (stats && session.stats().valid)
        std::fprintf(stderr, "received %u frames, dropped %u (kernel), %u (interface)\n", session.stats().received,
                     session.stats().dropped, session.stats().interfaceDropped);
    library.terminate();
    return status;
}

} // namespace cli
