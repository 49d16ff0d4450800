/*
 * Plays a movie address through a playback::MpvSession inside a widget with its own control bar,
 * and draws libmpv's picture through an OpenGL widget when there is a window to draw in. load()
 * turns the address into media, sets the ready state (3 while loading, 4 once loaded or when there
 * is nothing to play) and defers the session's load until the render context exists. Session
 * signals drive the bar, the FSCommand play and pause calls, and the note that replaces the
 * picture for audio-only streams or a caller's message. The destructor removes the picture widget
 * before the session.
 */
#include "player/embedded_player.h"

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

namespace player {

namespace {

// Draws libmpv's picture into a Qt OpenGL widget.
class MpvVideoWidget : public QOpenGLWidget {
public:
    // The handle belongs to the session; this widget only renders with it.
    MpvVideoWidget(mpv_handle *mpv, QWidget *parent) : QOpenGLWidget(parent), mpv_(mpv) {}

    // libmpv opens its video output when a file's first frame is due, and
    // fails the file when the render context is not there yet (a fast
    // server answers before the window's first paint): loading waits for it.
    bool ready() const { return ready_; }
    // Runs once, queued, when the render context has been made or has failed; setReady clears it
    // as it takes it.
    std::function<void()> onReady;
    ~MpvVideoWidget() override
    {
        // The render context frees OpenGL resources, so the widget's context must be current while
        // it goes.
        makeCurrent();
        if (context_)
            mpv_render_context_free(context_);
        doneCurrent();
    }

protected:
    void initializeGL() override
    {
        // libmpv looks up OpenGL functions through this; without a current context it gets null.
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
        // On failure no context is kept, so paintGL draws nothing.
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
                // The widget is the context object, so the repaint runs on the widget's thread.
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
        // libmpv wants the framebuffer size in device pixels: a 400x300 widget at ratio 2 renders
        // 800x600.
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
        // exchange() empties onReady before queuing it, so it runs at most once and a later
        // setReady finds nothing.
        if (onReady)
            QMetaObject::invokeMethod(this, std::exchange(onReady, {}), Qt::QueuedConnection);
    }

    mpv_handle *mpv_;
    mpv_render_context *context_ = nullptr;
    bool ready_ = false;
};

QString clock(double seconds)
{
    // Zero or negative times show 0:00. 125.7 gives "2:05"; minutes are not capped, so 3725 gives
    // "62:05".
    const int s = seconds > 0 ? static_cast<int>(seconds) : 0;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

EmbeddedPlayer::Video defaultVideo()
{
    // The offscreen platform has no display to draw in, so it gets no picture.
    return QGuiApplication::platformName() == "offscreen" ? EmbeddedPlayer::Video::None : EmbeddedPlayer::Video::Window;
}

} // namespace

EmbeddedPlayer::EmbeddedPlayer(config::OwnConnections &own, QWidget *parent)
    : EmbeddedPlayer(own, defaultVideo(), parent)
{
}

EmbeddedPlayer::EmbeddedPlayer(config::OwnConnections &own, Video video, QWidget *parent)
    : QWidget(parent),
      session_(new playback::MpvSession(
          own, video == Video::Window ? playback::MpvSession::Output::Picture : playback::MpvSession::Output::None,
          this))
{
    // The OpenGL widget only when the session opened and a picture is wanted; otherwise a plain
    // widget that shows only the background colour.
    if (session_->isOpen() && video == Video::Window)
        video_ = new MpvVideoWidget(session_->handle(), this);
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
    // Thousandths of the duration: 250 is a quarter of the way through.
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
    // load() shows it when AllowFullScreen is set.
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
    // Seeks only on release, not at each step of a drag. On a 120 s file a value of 250 seeks to
    // 30 s; with no known duration nothing happens.
    connect(positionSlider_, &QSlider::sliderReleased, this, [this] {
        if (session_->duration() > 0)
            session_->seekTo(positionSlider_->value() * session_->duration() / 1000.0);
    });
    connect(volumeSlider_, &QSlider::valueChanged, session_, &playback::MpvSession::setVolume);
    connect(fullScreenButton_, &QToolButton::clicked, this, &EmbeddedPlayer::toggleFullScreen);
    // A loaded file ends the loading state with 4 and says "play" when it starts unpaused.
    connect(session_, &playback::MpvSession::fileLoaded, this, [this] {
        showVideoOrNote();
        setReadyState(4);
        if (!session_->isPaused())
            emit FlashCall("FSCommand", {"play"});
        updateBar();
    });
    // An empty failure is a normal end and is not reported.
    connect(session_, &playback::MpvSession::fileEnded, this, [this](const QString &failure) {
        if (!failure.isEmpty())
            emit playbackFailed(failure);
        updateBar();
    });
    connect(session_, &playback::MpvSession::pauseChanged, this, [this](bool paused) {
        // Pause changes before a file is loaded are not passed on.
        if (session_->isLoaded())
            emit FlashCall("FSCommand", {paused ? "pause" : "play"});
    });
    connect(session_, &playback::MpvSession::propertiesChanged, this, &EmbeddedPlayer::updateBar);
    // 0 is black.
    setBackgroundColor(0);
}

EmbeddedPlayer::~EmbeddedPlayer()
{
    delete video_; // frees the render context before libmpv goes
    video_ = nullptr;
    delete session_;
}

void EmbeddedPlayer::setRequestFields(const downloads::ReplayFields &fields)
{
    session_->setRequestFields(fields);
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
    // Whether it starts playing is read from FlashVars.
    load(address, playback::flashVarsAutostart(FlashVars));
}

void EmbeddedPlayer::load(const QString &address, bool play)
{
    // AllowFullScreen is read again at each load.
    fullScreenButton_->setVisible(AllowFullScreen);
    message_.clear();
    // Empty when the address holds nothing to play.
    const QString media = playback::mediaOfMovieAddress(address);
    if (media.isEmpty()) {
        // A player without a file to play: loaded, and nothing more.
        session_->stop();
        showVideoOrNote();
        updateBar();
        setReadyState(4);
        return;
    }
    // Stays 3 until fileLoaded sets 4.
    setReadyState(3);
    // A plain widget fails the cast and loads at once; so does an OpenGL widget that is already
    // ready.
    if (auto *gl = dynamic_cast<MpvVideoWidget *>(video_); gl && !gl->ready()) {
        // The latest load wins: a later one replaces this callback.
        gl->onReady = [this, media, play] { session_->load(media, play); };
    } else {
        session_->load(media, play);
    }
    showVideoOrNote();
    updateBar();
}

void EmbeddedPlayer::setBackgroundColor(quint32 colour)
{
    background_ = colour;
    // The colour is laid out 0x00BBGGRR: red in the low byte, so 0x0000FF is red and 0xFF0000 is
    // blue.
    const QColor c(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                   static_cast<int>((colour >> 16) & 0xFF));
    QPalette p = video_->palette();
    p.setColor(QPalette::Window, c);
    video_->setPalette(p);
    // c.name() gives "#rrggbb".
    session_->setBackground(c.name());
}

bool EmbeddedPlayer::isPaused() const
{
    return session_->isPaused();
}

bool EmbeddedPlayer::isPlaying() const
{
    return session_->isPlaying();
}

double EmbeddedPlayer::position() const
{
    return session_->position();
}

double EmbeddedPlayer::duration() const
{
    return session_->duration();
}

void EmbeddedPlayer::setPaused(bool paused)
{
    session_->setPaused(paused);
}

void EmbeddedPlayer::togglePause()
{
    setPaused(!session_->isPaused());
}

void EmbeddedPlayer::setReadyState(int state)
{
    // An unchanged state is not sent again, so repeated loads with nothing to play report 4 only
    // once.
    if (readyState_ == state)
        return;
    readyState_ = state;
    emit ReadyStateChange(state);
}

QString EmbeddedPlayer::playButtonText() const
{
    return isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play");
}

QString EmbeddedPlayer::timeText() const
{
    const double duration = session_->duration();
    // Empty until the duration is known.
    return duration > 0 ? clock(session_->position()) + " / " + clock(duration) : QString();
}

// "Pause" and a time only once something plays: before that the bar would
// promise what is not happening.
void EmbeddedPlayer::updateBar()
{
    playButton_->setText(playButtonText());
    timeLabel_->setText(timeText());
    const double duration = session_->duration();
    timeLabel_->setVisible(duration > 0);
    if (!positionSlider_->isSliderDown())
        positionSlider_->setValue(duration > 0 ? static_cast<int>(session_->position() / duration * 1000) : 0);
}

// A stream without pictures shows its title and a note, not a black area; so
// does a message of the caller's.
void EmbeddedPlayer::showVideoOrNote()
{
    // Only a loaded file can be audio only, so an old stream's state does not keep the note up.
    const bool audioOnly = session_->isLoaded() && session_->isAudioOnly();
    if (audioOnly) {
        note_->setText(
            QStringLiteral("\u266A\n%1\nAudio only: this stream has no picture.").arg(session_->mediaTitle()));
    } else {
        note_->setText(message_);
    }
    QPalette p = note_->palette();
    p.setColor(QPalette::Window, QColor(0x2b, 0x30, 0x38));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    note_->setPalette(p);
    // Either case hides the picture and shows the note in its place.
    const bool noted = audioOnly || !message_.isEmpty();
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
    // Below 360 pixels of width the volume slider is hidden.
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
        // Escape leaves full screen first; otherwise it goes on to the parent, such as a dialog.
        if (window()->isFullScreen())
            window()->setWindowState(window()->windowState() & ~Qt::WindowFullScreen);
        else
            QWidget::keyPressEvent(event);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Arrows seek back or forward by 5.
        session_->seekBy(event->key() == Qt::Key_Left ? -5 : 5);
        break;
    case Qt::Key_M:
        session_->toggleMute();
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
    // XOR flips only the full screen flag and keeps any other window state.
    w->setWindowState(w->windowState() ^ Qt::WindowFullScreen);
}

void EmbeddedPlayer::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(session_->isPaused() ? "Play" : "Pause", this, &EmbeddedPlayer::togglePause);
    // Full Screen is offered only when both Menu and AllowFullScreen are set.
    if (Menu && AllowFullScreen)
        menu.addAction("Full Screen", this, &EmbeddedPlayer::toggleFullScreen);
    // exec() blocks until the menu closes, so the stack menu outlives its use.
    menu.exec(event->globalPos());
}

} // namespace player
