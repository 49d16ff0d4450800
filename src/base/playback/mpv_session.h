// One libmpv player without a window: its options (the own-traffic line,
// certificate checks), the request fields of what it fetches, the commands
// the windows give it, and the properties it reports, captured as they
// change. The embedded player widget draws its picture and its controls.
#pragma once

#include "config/own_connections.h"
#include "downloads/replay_request.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

struct mpv_handle;

namespace playback {

class MpvSession : public QObject {
    Q_OBJECT
public:
    // Picture: video through a render context its owner makes on handle(),
    // sound through the desktop's. None: neither (machines without a display).
    enum class Output { Picture, None };

    // The host of an https file is told to `own` while it plays.
    MpvSession(config::OwnConnections &own, Output output, QObject *parent = nullptr);
    ~MpvSession() override;

    // False when libmpv could not be started: every command does nothing.
    bool isOpen() const { return mpv_ != nullptr; }
    mpv_handle *handle() const { return mpv_; }

    // The browser's own fields for the files loaded from now on, beside the
    // own-traffic line. libmpv sends its fields with every request, to
    // whatever host a playlist or a redirect names: those that carry no
    // credential go as they are; the cookie goes as a cookie of the site of
    // the file loaded; the fields that may go to one origin only
    // (authorization, tokens) do not go at all.
    void setRequestFields(const downloads::ReplayFields &fields);

    // Replaces what plays; paused unless `play`.
    void load(const QString &media, bool play);
    void stop();
    // Playing a clip that has ended plays it again from its start.
    void setPaused(bool paused);
    void seekTo(double seconds);
    void seekBy(double seconds);
    void setVolume(int percent);
    void toggleMute();
    void setBackground(const QString &colourName); // "#rrggbb"

    // What libmpv last said.
    bool isLoaded() const { return loaded_; }
    bool isPaused() const { return paused_; }
    bool isAudioOnly() const { return audioOnly_; }
    // True once the picture or sound really moves (not just loaded).
    bool isPlaying() const { return loaded_ && !paused_ && !coreIdle_; }
    double position() const { return position_; }
    double duration() const { return duration_; }
    QString mediaTitle() const;

signals:
    void fileLoaded();
    // The file ended; `failure` is libmpv's reason when it could not be
    // played, empty otherwise.
    void fileEnded(const QString &failure);
    void pauseChanged(bool paused);
    // Position, duration or another reported property changed.
    void propertiesChanged();

private slots:
    void drainEvents();

private:
    void command(const QStringList &args);
    void applyRequestFields(const QUrl &media);

    config::OwnConnections &own_;
    mpv_handle *mpv_ = nullptr;
    std::unique_ptr<config::OwnHostHold> ownHost_; // the host of an https file
    downloads::ReplayFields fields_;
    std::unique_ptr<QTemporaryDir> cookieFolder_; // private: the cookie file libmpv reads
    bool loaded_ = false;
    bool paused_ = true;
    bool coreIdle_ = true;
    bool atEnd_ = false; // the clip has played to its end
    bool audioOnly_ = false;
    double position_ = 0;
    double duration_ = 0;
};

} // namespace playback
