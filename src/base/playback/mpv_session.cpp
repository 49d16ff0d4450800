#include "playback/mpv_session.h"

#include "config/own_traffic.h"
#include "downloads/field_reach.h"

#include <mpv/client.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

namespace playback {

MpvSession::MpvSession(config::OwnConnections &own, Output output, QObject *parent) : QObject(parent), own_(own)
{
    // libmpv refuses to start unless numbers are read the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpv_create();
    if (!mpv_)
        return;
    const bool headless = output == Output::None;
    const std::pair<const char *, const char *> options[] = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
        {"keep-open", "yes"},
        {"idle", "yes"},
        {"vo", headless ? "null" : "libmpv"},
        {"ao", headless ? "null" : "pulse,alsa,null"},
    };
    for (auto [name, value] : options)
        mpv_set_option_string(mpv_, name, value);
    // What the player fetches is the program's own traffic: the monitor
    // must never offer it as a found link.
    mpv_set_option_string(mpv_, "http-header-fields", std::string(config::kOwnTrafficHeader).c_str());
    // libmpv checks no certificate unless told to: the system's
    // authorities (or those SSL_CERT_FILE names), and the host's name.
    mpv_set_option_string(mpv_, "tls-verify", "yes");
    const QByteArray authorities = qEnvironmentVariableIsSet("SSL_CERT_FILE")
                                       ? qgetenv("SSL_CERT_FILE")
                                       : QByteArray("/etc/ssl/certs/ca-certificates.crt");
    mpv_set_option_string(mpv_, "tls-ca-file", authorities.constData());
    if (mpv_initialize(mpv_) < 0) {
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    mpv_observe_property(mpv_, 0, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv_, 0, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, 0, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, 0, "core-idle", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv_, 0, "eof-reached", MPV_FORMAT_FLAG);
    // Called on libmpv's thread: the events are read on ours.
    mpv_set_wakeup_callback(
        mpv_,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<MpvSession *>(self), "drainEvents", Qt::QueuedConnection);
        },
        this);
}

MpvSession::~MpvSession()
{
    if (mpv_) {
        mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
        mpv_terminate_destroy(mpv_);
    }
}

void MpvSession::setRequestFields(const downloads::ReplayFields &fields)
{
    fields_ = fields;
}

namespace {

// The cookie's pairs, in libmpv's cookie file: for the site of `media`
// (its registrable domain and every name under it; libavformat matches the
// end of a host name), or for its host alone when that is an address or a
// name without a dot. libavformat compares the host with its port when the
// address names one, so the port is named too: other ports of the site get
// no cookie. Pairs a line of the file cannot hold are left out.
QByteArray cookieFile(const QList<QByteArray> &cookieLines, const QUrl &media)
{
    const QString host = media.host().toLower();
    // A cookie without a domain would go to every host: none for a local
    // file, whatever it names.
    const QString scheme = media.scheme().toLower();
    if (host.isEmpty() || (scheme != "http" && scheme != "https"))
        return {};
    const QString site = downloads::registrableDomain(host);
    QList<QByteArray> domains;
    if (site.isEmpty()) {
        domains << QUrl::toAce(host);
    } else {
        domains << '.' + QUrl::toAce(site);
        if (host == site) // the site's own name, which the leading dot leaves out
            domains << QUrl::toAce(site);
    }
    if (media.port() >= 0)
        for (QByteArray &domain : domains)
            domain += ':' + QByteArray::number(media.port());
    const QByteArray secure = media.scheme().compare("https", Qt::CaseInsensitive) == 0 ? "TRUE" : "FALSE";
    // libmpv hands the file's lines on last first: written so, the pairs
    // go in the browser's order.
    QList<QByteArray> entries;
    for (const QByteArray &line : cookieLines) {
        for (const QByteArray &pair : line.split(';')) {
            const QByteArray trimmed = pair.trimmed();
            const qsizetype equals = trimmed.indexOf('=');
            if (equals <= 0 || std::any_of(trimmed.begin(), trimmed.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                }))
                continue;
            for (const QByteArray &domain : domains)
                entries.prepend(domain + "\tTRUE\t/\t" + secure + "\t0\t" + trimmed.left(equals) + '\t'
                                + trimmed.mid(equals + 1) + '\n');
        }
    }
    return entries.join();
}

} // namespace

void MpvSession::applyRequestFields(const QUrl &media)
{
    mpv_set_property_string(mpv_, "user-agent", fields_.userAgent.isEmpty() ? "" : fields_.userAgent.constData());
    mpv_set_property_string(mpv_, "referrer", fields_.referer.constData());
    // A list node: a value with a comma in it stays one field.
    std::vector<QByteArray> lines{
        QByteArray(config::kOwnTrafficHeader.data(), static_cast<qsizetype>(config::kOwnTrafficHeader.size()))};
    QList<QByteArray> cookies;
    for (const QByteArray &field : fields_.fields) {
        const qsizetype colon = field.indexOf(':');
        const QByteArray name = field.left(colon < 0 ? 0 : colon);
        switch (downloads::reachOf(name)) {
        case downloads::FieldReach::AnyHost:
            lines.push_back(field);
            break;
        case downloads::FieldReach::Site:
            cookies << field.mid(colon + 1);
            break;
        case downloads::FieldReach::Origin:
            break;
        }
    }
    std::vector<mpv_node> items(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        items[i].format = MPV_FORMAT_STRING;
        items[i].u.string = lines[i].data();
    }
    mpv_node_list list{static_cast<int>(items.size()), items.data(), nullptr};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    mpv_set_property(mpv_, "http-header-fields", MPV_FORMAT_NODE, &node);

    // The cookie file lives in a folder of the user's alone, as long as
    // the file it was written for.
    cookieFolder_.reset();
    const QByteArray file = cookieFile(cookies, media);
    if (!file.isEmpty()) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        cookieFolder_ = std::make_unique<QTemporaryDir>((runtime.isEmpty() ? QDir::tempPath() : runtime)
                                                        + "/clipsnare-player-XXXXXX");
        const QByteArray path = QFile::encodeName(cookieFolder_->filePath("cookies.txt"));
        const int fd = cookieFolder_->isValid()
                           ? ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                           : -1;
        const bool written =
            fd >= 0 && ::write(fd, file.constData(), static_cast<std::size_t>(file.size())) == file.size();
        if (fd >= 0)
            ::close(fd);
        if (written) {
            mpv_set_property_string(mpv_, "cookies-file", path.constData());
            mpv_set_property_string(mpv_, "cookies", "yes");
            return;
        }
        cookieFolder_.reset();
    }
    mpv_set_property_string(mpv_, "cookies", "no");
}

void MpvSession::load(const QString &media, bool play)
{
    loaded_ = false;
    audioOnly_ = false;
    position_ = duration_ = 0;
    // An https file's connections cannot be marked: its host is the
    // program's own while it plays.
    ownHost_.reset();
    if (media.startsWith("https://", Qt::CaseInsensitive))
        ownHost_ = std::make_unique<config::OwnHostHold>(own_, QUrl(media).host().toStdString());
    if (!mpv_)
        return;
    applyRequestFields(QUrl(media));
    int pause = play ? 0 : 1;
    mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &pause);
    command({"loadfile", media, "replace"});
}

void MpvSession::stop()
{
    loaded_ = false;
    audioOnly_ = false;
    position_ = duration_ = 0;
    ownHost_.reset();
    command({"stop"});
}

void MpvSession::setPaused(bool paused)
{
    if (!mpv_)
        return;
    // A clip that has ended stays on its last picture: playing it means
    // playing it again. (The end is known from mpv's flag, or from where
    // playback stands, should that flag still be on its way.)
    const bool ended = atEnd_ || (loaded_ && paused_ && duration_ > 0 && position_ >= duration_ - 0.1);
    if (!paused && ended)
        command({"seek", "0", "absolute"});
    int flag = paused ? 1 : 0;
    mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvSession::seekTo(double seconds)
{
    command({"seek", QString::number(seconds), "absolute"});
}

void MpvSession::seekBy(double seconds)
{
    command({"seek", QString::number(seconds), "relative"});
}

void MpvSession::setVolume(int percent)
{
    if (!mpv_)
        return;
    double v = percent;
    mpv_set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &v);
}

void MpvSession::toggleMute()
{
    command({"cycle", "mute"});
}

void MpvSession::setBackground(const QString &colourName)
{
    if (mpv_)
        mpv_set_property_string(mpv_, "background", colourName.toUtf8().constData());
}

QString MpvSession::mediaTitle() const
{
    char *title = mpv_ ? mpv_get_property_string(mpv_, "media-title") : nullptr;
    QString name = title ? QString::fromUtf8(title) : QString();
    mpv_free(title);
    return name;
}

void MpvSession::command(const QStringList &args)
{
    if (!mpv_)
        return;
    std::vector<QByteArray> utf8;
    utf8.reserve(static_cast<std::size_t>(args.size()));
    for (const QString &a : args)
        utf8.push_back(a.toUtf8());
    std::vector<const char *> argv;
    argv.reserve(utf8.size() + 1);
    for (const QByteArray &a : utf8)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    mpv_command_async(mpv_, 0, argv.data());
}

void MpvSession::drainEvents()
{
    while (mpv_) {
        mpv_event *event = mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED: {
            loaded_ = true;
            char *videoTrack = mpv_get_property_string(mpv_, "vid");
            audioOnly_ = !videoTrack || QByteArray(videoTrack) == "no";
            mpv_free(videoTrack);
            emit fileLoaded();
            break;
        }
        case MPV_EVENT_END_FILE: {
            loaded_ = false;
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            emit fileEnded(end->reason == MPV_END_FILE_REASON_ERROR ? QString::fromUtf8(mpv_error_string(end->error))
                                                                    : QString());
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            auto *property = static_cast<mpv_event_property *>(event->data);
            const QByteArray name = property->name;
            if (name == "pause" && property->format == MPV_FORMAT_FLAG) {
                const bool paused = *static_cast<int *>(property->data) != 0;
                const bool changed = paused != paused_;
                paused_ = paused;
                if (changed)
                    emit pauseChanged(paused);
            } else if (name == "time-pos") {
                position_ = property->format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(property->data) : 0;
            } else if (name == "duration") {
                duration_ = property->format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(property->data) : 0;
            } else if (name == "core-idle" && property->format == MPV_FORMAT_FLAG) {
                coreIdle_ = *static_cast<int *>(property->data) != 0;
            } else if (name == "eof-reached") {
                atEnd_ = property->format == MPV_FORMAT_FLAG && *static_cast<int *>(property->data) != 0;
            }
            emit propertiesChanged();
            break;
        }
        default:
            break;
        }
    }
}

} // namespace playback
