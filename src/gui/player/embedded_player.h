// The embedded player the windows play video in, over a libmpv session. It
// draws the picture and a small control bar, and keeps the
// operations the windows use of a movie player: a movie address (it plays the
// address's "file" parameter, or the address itself), LoadMovie, FlashVars
// ("autostart=true"), AllowFullScreen, BackgroundColor, Menu; ready state 3
// while loading and 4 once loaded; "FSCommand" events with "play" or "pause".
#pragma once

#include "config/own_connections.h"
#include "downloads/replay_request.h"
#include "playback/mpv_session.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QSlider;
class QToolButton;

namespace player {

class EmbeddedPlayer : public QWidget {
    Q_OBJECT
public:
    enum class Video { Window, None };

    // Video::None renders nothing (for machines without a display);
    // the default picks it on the offscreen platform.
    // The host of an https movie is told to `own` while it plays.
    explicit EmbeddedPlayer(config::OwnConnections &own, QWidget *parent = nullptr);
    EmbeddedPlayer(config::OwnConnections &own, Video video, QWidget *parent = nullptr);
    ~EmbeddedPlayer() override;

    // Setting the movie address loads it and starts playing.
    void setMovie(const QString &address);
    // The browser's own fields (cookies, referer, agent, authorization) for
    // the movies loaded from now on, as a page's media may need them.
    void setRequestFields(const downloads::ReplayFields &fields);
    QString movie() const { return movie_; }
    // Loads into layer 0, replacing the movie; plays at once only when the
    // flash variables say autostart=true.
    void LoadMovie(int layer, const QString &address);

    QString FlashVars;
    bool AllowFullScreen = false;
    bool Menu = true;
    void setBackgroundColor(quint32 colour); // 0x00BBGGRR
    quint32 BackgroundColor() const { return background_; }

    int ReadyState() const { return readyState_; }
    bool isPaused() const;
    void togglePause();
    void setPaused(bool paused);
    double position() const;
    double duration() const;
    // Where the picture is drawn (the player less its control bar).
    QWidget *videoArea() const { return video_; }
    // Shown instead of the picture when the stream has none (an MP3), or
    // with a message of the caller's.
    QLabel *note() const { return note_; }
    // Shows this text instead of the picture until the next movie loads
    // (why nothing plays, say).
    void showMessage(const QString &text);
    // True once the picture or sound really moves (not just loaded).
    bool isPlaying() const;
    // The control bar's play button and time, as the user reads them.
    QString playButtonText() const;
    QString timeText() const;

signals:
    void ReadyStateChange(int newState);
    // The player gave up on the movie, with its reason ("Failed to recognize
    // file format.", "Loading failed."): no ready state 4 will come.
    void playbackFailed(const QString &reason);
    // The player's generic event: name and parameter values ("FSCommand", {"play"}).
    void FlashCall(const QString &eventName, const QStringList &values);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Space play/pause, F full screen, Esc leaves full screen, arrows seek,
    // M mute.
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void load(const QString &address, bool play);
    void setReadyState(int state);
    void updateBar();
    void toggleFullScreen();
    void showVideoOrNote();

    playback::MpvSession *session_;
    QWidget *video_ = nullptr;
    QLabel *note_ = nullptr;
    QWidget *bar_ = nullptr;
    QToolButton *playButton_ = nullptr;
    QSlider *positionSlider_ = nullptr;
    QLabel *timeLabel_ = nullptr;
    QSlider *volumeSlider_ = nullptr;
    QToolButton *fullScreenButton_ = nullptr;

    QString movie_;
    quint32 background_ = 0;
    int readyState_ = 0;
    QString message_;
};

} // namespace player
