#include "player/embedded_player.h"

#include "config/own_traffic.h"
#include "playback/movie_address.h"

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>

#include <QMenu>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include <clocale>
#include <string>

namespace player {

namespace {

// Draws libmpv's picture into a Qt OpenGL widget.
class MpvVideoWidget : public QOpenGLWidget {
public:
    MpvVideoWidget(mpv_handle *mpv, QWidget *parent) : QOpenGLWidget(parent), mpv_(mpv) {}

    // libmpv opens its video output when a file's first frame is due, and
    // fails the file when the render context is not there yet (a fast
    // server answers before the window's first paint): loading waits for it.
    bool ready() const { return ready_; }
    std::function<void()> onReady;
    ~MpvVideoWidget() override
    {
        makeCurrent();
        if (context_)
            mpv_render_context_free(context_);
        doneCurrent();
    }

protected:
    void initializeGL() override
    {
        mpv_opengl_init_params gl{[](void *, const char *name) -> void * {
                                      QOpenGLContext *current = QOpenGLContext::currentContext();
                                      return current ? reinterpret_cast<void *>(current->getProcAddress(name))
                                                     : nullptr;
                                  },
                                  nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&context_, mpv_, params) < 0) {
            context_ = nullptr;
            setReady(); // nothing to wait for: the file says why it cannot show
            return;
        }
        // Called on libmpv's thread: only ask for a repaint on ours.
        mpv_render_context_set_update_callback(
            context_,
            [](void *self) {
                auto *widget = static_cast<MpvVideoWidget *>(self);
                QMetaObject::invokeMethod(
                    widget, [widget] { widget->update(); }, Qt::QueuedConnection);
            },
            this);
        setReady();
    }

    void paintGL() override
    {
        if (!context_)
            return;
        const qreal ratio = devicePixelRatioF();
        mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), static_cast<int>(width() * ratio),
                           static_cast<int>(height() * ratio), 0};
        int flip = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flip},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(context_, params);
    }

private:
    void setReady()
    {
        ready_ = true;
        if (onReady)
            QMetaObject::invokeMethod(this, std::exchange(onReady, {}), Qt::QueuedConnection);
    }

    mpv_handle *mpv_;
    mpv_render_context *context_ = nullptr;
    bool ready_ = false;
};

QString clock(double seconds)
{
    const int s = seconds > 0 ? static_cast<int>(seconds) : 0;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

EmbeddedPlayer::Video defaultVideo()
{
    return QGuiApplication::platformName() == "offscreen" ? EmbeddedPlayer::Video::None : EmbeddedPlayer::Video::Window;
}

} // namespace

EmbeddedPlayer::EmbeddedPlayer(config::OwnConnections &own, QWidget *parent)
    : EmbeddedPlayer(own, defaultVideo(), parent)
{
}

EmbeddedPlayer::EmbeddedPlayer(config::OwnConnections &own, Video video, QWidget *parent)
    : QWidget(parent), own_(own)
{
    // libmpv refuses to start unless numbers are read the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpv_create();
    if (mpv_) {
        const bool headless = video == Video::None;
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
        }
    }
    if (mpv_) {
        mpv_observe_property(mpv_, 0, "pause", MPV_FORMAT_FLAG);
        mpv_observe_property(mpv_, 0, "time-pos", MPV_FORMAT_DOUBLE);
        mpv_observe_property(mpv_, 0, "duration", MPV_FORMAT_DOUBLE);
        mpv_observe_property(mpv_, 0, "core-idle", MPV_FORMAT_FLAG);
        mpv_observe_property(mpv_, 0, "eof-reached", MPV_FORMAT_FLAG);
        mpv_set_wakeup_callback(
            mpv_,
            [](void *self) {
                QMetaObject::invokeMethod(static_cast<EmbeddedPlayer *>(self), "drainEvents", Qt::QueuedConnection);
            },
            this);
    }

    if (mpv_ && video == Video::Window)
        video_ = new MpvVideoWidget(mpv_, this);
    else
        video_ = new QWidget(this);
    video_->setMinimumSize(16, 16);
    video_->setAutoFillBackground(true);
    video_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    note_ = new QLabel(this);
    note_->setTextFormat(Qt::PlainText); // the title comes from the stream
    note_->setAlignment(Qt::AlignCenter);
    note_->setWordWrap(true);
    note_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    note_->setAutoFillBackground(true);
    note_->hide();

    bar_ = new QWidget(this);
    // Opaque: a player laid over other widgets (enlarged in its window) must
    // not let them show through its bar.
    bar_->setAutoFillBackground(true);
    playButton_ = new QToolButton(bar_);
    playButton_->setText("Play");
    positionSlider_ = new QSlider(Qt::Horizontal, bar_);
    positionSlider_->setMinimumWidth(60);
    positionSlider_->setRange(0, 1000);
    timeLabel_ = new QLabel("0:00 / 0:00", bar_);
    timeLabel_->setTextFormat(Qt::PlainText);
    volumeSlider_ = new QSlider(Qt::Horizontal, bar_);
    volumeSlider_->setRange(0, 100);
    volumeSlider_->setValue(100);
    volumeSlider_->setMaximumWidth(80);
    volumeSlider_->setToolTip("Volume");
    fullScreenButton_ = new QToolButton(bar_);
    fullScreenButton_->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    fullScreenButton_->setToolTip("Full Screen (F)");
    fullScreenButton_->setVisible(false);
    auto *barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(2, 2, 2, 2);
    barLayout->addWidget(playButton_);
    barLayout->addWidget(positionSlider_, 1);
    barLayout->addWidget(timeLabel_);
    barLayout->addWidget(volumeSlider_);
    barLayout->addWidget(fullScreenButton_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(video_, 1);
    layout->addWidget(note_, 1);
    layout->addWidget(bar_);
    setFocusPolicy(Qt::StrongFocus);
    updateBar();

    connect(playButton_, &QToolButton::clicked, this, &EmbeddedPlayer::togglePause);
    connect(positionSlider_, &QSlider::sliderReleased, this, [this] {
        if (duration_ > 0)
            command({"seek", QString::number(positionSlider_->value() * duration_ / 1000.0), "absolute"});
    });
    connect(volumeSlider_, &QSlider::valueChanged, this, [this](int volume) {
        if (mpv_) {
            double v = volume;
            mpv_set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &v);
        }
    });
    connect(fullScreenButton_, &QToolButton::clicked, this, &EmbeddedPlayer::toggleFullScreen);
    setBackgroundColor(0);
}

EmbeddedPlayer::~EmbeddedPlayer()
{
    delete video_; // frees the render context before libmpv goes
    video_ = nullptr;
    if (mpv_) {
        mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
        mpv_terminate_destroy(mpv_);
    }
}

void EmbeddedPlayer::setRequestFields(const downloads::ReplayFields &fields)
{
    requestFields_ = fields;
    if (!mpv_)
        return;
    mpv_set_property_string(mpv_, "user-agent", fields.userAgent.isEmpty() ? "" : fields.userAgent.constData());
    mpv_set_property_string(mpv_, "referrer", fields.referer.constData());
    // A list node: a value with a comma in it stays one field.
    std::vector<QByteArray> lines{
        QByteArray(config::kOwnTrafficHeader.data(), static_cast<qsizetype>(config::kOwnTrafficHeader.size()))};
    for (const QByteArray &field : fields.fields)
        lines.push_back(field);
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
}

void EmbeddedPlayer::setMovie(const QString &address)
{
    movie_ = address;
    load(address, true);
}

void EmbeddedPlayer::LoadMovie(int layer, const QString &address)
{
    if (layer != 0)
        return; // only layer 0 holds a movie here
    movie_ = address;
    load(address, flashVarsAutostart(FlashVars));
}

void EmbeddedPlayer::load(const QString &address, bool play)
{
    fullScreenButton_->setVisible(AllowFullScreen);
    loaded_ = false;
    audioOnlyStream_ = false;
    message_.clear();
    showVideoOrNote();
    position_ = duration_ = 0;
    updateBar();
    const QString media = mediaOfMovieAddress(address);
    if (media.isEmpty()) {
        // A player without a file to play: loaded, and nothing more.
        command({"stop"});
        setReadyState(4);
        return;
    }
    setReadyState(3);
    // An https movie's connections cannot be marked: its host is the
    // program's own while it plays.
    ownHost_.reset();
    if (media.startsWith("https://", Qt::CaseInsensitive))
        ownHost_ = std::make_unique<config::OwnHostHold>(own_, QUrl(media).host().toStdString());
    if (!mpv_)
        return;
    if (auto *gl = dynamic_cast<MpvVideoWidget *>(video_); gl && !gl->ready()) {
        // The latest load wins: a later one replaces this callback.
        gl->onReady = [this, media, play] {
            int pause = play ? 0 : 1;
            mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &pause);
            command({"loadfile", media, "replace"});
        };
        return;
    }
    int pause = play ? 0 : 1;
    mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &pause);
    command({"loadfile", media, "replace"});
}

void EmbeddedPlayer::setBackgroundColor(quint32 colour)
{
    background_ = colour;
    const QColor c(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                   static_cast<int>((colour >> 16) & 0xFF));
    QPalette p = video_->palette();
    p.setColor(QPalette::Window, c);
    video_->setPalette(p);
    if (mpv_)
        mpv_set_property_string(mpv_, "background", c.name().toUtf8().constData());
}

bool EmbeddedPlayer::isPaused() const
{
    return paused_;
}

void EmbeddedPlayer::setPaused(bool paused)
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

void EmbeddedPlayer::togglePause()
{
    setPaused(!paused_);
}

void EmbeddedPlayer::command(const QStringList &args)
{
    if (!mpv_)
        return;
    std::vector<QByteArray> utf8;
    for (const QString &a : args)
        utf8.push_back(a.toUtf8());
    std::vector<const char *> argv;
    for (const QByteArray &a : utf8)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    mpv_command_async(mpv_, 0, argv.data());
}

void EmbeddedPlayer::setReadyState(int state)
{
    if (readyState_ == state)
        return;
    readyState_ = state;
    emit ReadyStateChange(state);
}

void EmbeddedPlayer::drainEvents()
{
    while (mpv_) {
        mpv_event *event = mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED: {
            loaded_ = true;
            char *videoTrack = mpv_get_property_string(mpv_, "vid");
            audioOnlyStream_ = !videoTrack || QByteArray(videoTrack) == "no";
            mpv_free(videoTrack);
            showVideoOrNote();
            setReadyState(4);
            if (!paused_)
                emit FlashCall("FSCommand", {"play"});
            updateBar();
            break;
        }
        case MPV_EVENT_END_FILE: {
            loaded_ = false;
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                emit playbackFailed(QString::fromUtf8(mpv_error_string(end->error)));
            updateBar();
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            auto *property = static_cast<mpv_event_property *>(event->data);
            const QByteArray name = property->name;
            if (name == "pause" && property->format == MPV_FORMAT_FLAG) {
                const bool paused = *static_cast<int *>(property->data) != 0;
                const bool changed = paused != paused_;
                paused_ = paused;
                if (loaded_ && changed)
                    emit FlashCall("FSCommand", {paused ? "pause" : "play"});
            } else if (name == "time-pos") {
                position_ = property->format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(property->data) : 0;
            } else if (name == "duration") {
                duration_ = property->format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(property->data) : 0;
            } else if (name == "core-idle" && property->format == MPV_FORMAT_FLAG) {
                coreIdle_ = *static_cast<int *>(property->data) != 0;
            } else if (name == "eof-reached") {
                atEnd_ = property->format == MPV_FORMAT_FLAG && *static_cast<int *>(property->data) != 0;
            }
            updateBar();
            break;
        }
        default:
            break;
        }
    }
}

QString EmbeddedPlayer::playButtonText() const
{
    return isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play");
}

QString EmbeddedPlayer::timeText() const
{
    return duration_ > 0 ? clock(position_) + " / " + clock(duration_) : QString();
}

// "Pause" and a time only once something plays: before that the bar would
// promise what is not happening.
void EmbeddedPlayer::updateBar()
{
    playButton_->setText(playButtonText());
    timeLabel_->setText(timeText());
    timeLabel_->setVisible(duration_ > 0);
    if (!positionSlider_->isSliderDown())
        positionSlider_->setValue(duration_ > 0 ? static_cast<int>(position_ / duration_ * 1000) : 0);
}

// A stream without pictures shows its title and a note, not a black area; so
// does a message of the caller's.
void EmbeddedPlayer::showVideoOrNote()
{
    if (audioOnlyStream_) {
        char *title = mpv_ ? mpv_get_property_string(mpv_, "media-title") : nullptr;
        const QString name = title ? QString::fromUtf8(title) : QString();
        mpv_free(title);
        note_->setText(QStringLiteral("\u266A\n%1\nAudio only: this stream has no picture.").arg(name));
    } else {
        note_->setText(message_);
    }
    QPalette p = note_->palette();
    p.setColor(QPalette::Window, QColor(0x2b, 0x30, 0x38));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    note_->setPalette(p);
    const bool noted = audioOnlyStream_ || !message_.isEmpty();
    note_->setVisible(noted);
    video_->setVisible(!noted);
}

void EmbeddedPlayer::showMessage(const QString &text)
{
    message_ = text;
    showVideoOrNote();
}

// A small player keeps the controls that matter: the volume goes first.
void EmbeddedPlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    volumeSlider_->setVisible(width() >= 360);
}

void EmbeddedPlayer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        togglePause();
        break;
    case Qt::Key_F:
        toggleFullScreen();
        break;
    case Qt::Key_Escape:
        if (window()->isFullScreen())
            window()->setWindowState(window()->windowState() & ~Qt::WindowFullScreen);
        else
            QWidget::keyPressEvent(event);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        command({"seek", event->key() == Qt::Key_Left ? "-5" : "5", "relative"});
        break;
    case Qt::Key_M:
        command({"cycle", "mute"});
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void EmbeddedPlayer::toggleFullScreen()
{
    if (!AllowFullScreen)
        return;
    QWidget *w = window();
    w->setWindowState(w->windowState() ^ Qt::WindowFullScreen);
}

void EmbeddedPlayer::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(paused_ ? "Play" : "Pause", this, &EmbeddedPlayer::togglePause);
    if (Menu && AllowFullScreen)
        menu.addAction("Full Screen", this, &EmbeddedPlayer::toggleFullScreen);
    menu.exec(event->globalPos());
}

} // namespace player
