// clipsnare-cli scan: the link monitor without windows.
#include "cli/commands.h"

#include "capture/adapter_list.h"
#include "config/deployment_config.h"
#include "monitor/capture_session.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unordered_set>

namespace cli {

namespace {

constexpr const char *kScanUsage =
    "usage: clipsnare-cli scan [-r FILE | -i ADAPTER] [--deployment FILE] [--json] [--stats]\n"
    "Prints each new link found as LABEL<TAB>LINK (control characters in them\n"
    "written as %XX), until the file ends or SIGINT/SIGTERM. A video host reached\n"
    "over an encrypted connection, whose links cannot be seen, is printed once\n"
    "per host and protocol as HTTPS<TAB>HOST or QUIC<TAB>HOST.\n"
    "  -r FILE            read a libpcap or pcapng capture file\n"
    "  -i ADAPTER         capture live on ADAPTER (0-based index or device name);\n"
    "                     without -r and -i the stored default adapter is used\n"
    "  --deployment FILE  host patterns and hosts (default: $CLIPSNARE_DEPLOYMENT,\n"
    "                     or deployment.ini beside the program)\n"
    "  --json             one JSON object per line instead of LABEL<TAB>LINK\n"
    "                     ({\"encrypted\":\"tls\"|\"quic\",\"host\":...} for a host)\n"
    "  --stats            at the end, print on standard error how many TLS and QUIC\n"
    "                     connections were seen and matched, and for a live\n"
    "                     capture libpcap's counters (received, dropped)\n"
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

// Here every link stays open for the whole run: each is printed once.
class PrintingRegistry : public rules::FoundLinkRegistry {
public:
    explicit PrintingRegistry(bool json) : json_(json) {}
    bool isOpen(const std::string &link) const override { return open_.contains(link); }
    void open(const rules::LinkOffer &offer) override
    {
        open_.insert(offer.link);
        QByteArray line;
        if (json_) {
            line = "{\"label\":" + jsonString(QString::fromStdString(offer.label))
                   + ",\"link\":" + jsonString(bytesAsCharacters(offer.link)) + ",\"colour\":"
                   + QByteArray::number(offer.colour) + ",\"mp3\":" + (offer.mp3.value_or(false) ? "true" : "false")
                   + ",\"replay\":" + (offer.replay ? "true" : "false") + "}\n";
        } else {
            line = escaped(offer.label) + '\t' + escaped(offer.link) + '\n';
        }
        // Flushed after each batch of request texts (textsProcessed), not
        // per line: a scan of a large file prints thousands.
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    }

private:
    bool json_;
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
    QString file, adapter, deploymentPath;
    bool json = false;
    bool stats = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool takesValue = a == "-r" || a == "-i" || a == "--deployment";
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
        else if (a == "--json")
            json = true;
        else if (a == "--stats")
            stats = true;
        else
            return usageError("scan", kScanUsage, "unknown option " + a);
    }
    if (!file.isEmpty() && !adapter.isEmpty())
        return usageError("scan", kScanUsage, "-r and -i exclude each other");

    const config::DeploymentConfig config = loadDeployment(deploymentPath);

    capture::Pktwell library;
    PrintingRegistry registry(json);
    monitor::CaptureSession session(library, config, registry);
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
    if (stats && session.stats().valid)
        std::fprintf(stderr, "received %u frames, dropped %u (kernel), %u (interface)\n", session.stats().received,
                     session.stats().dropped, session.stats().interfaceDropped);
    library.terminate();
    return status;
}

} // namespace cli
