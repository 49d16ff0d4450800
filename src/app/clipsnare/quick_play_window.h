// The Quick Play window: plays a found link at once in the embedded player,
// under a loading notice until the player has loaded. One instance; each
// opening replaces its movie.
#pragma once

#include "config/own_connections.h"
#include "downloads/replay_request.h"

#include <QPointer>
#include <QWidget>

namespace player {
class EmbeddedPlayer;
}
class QFrame;
class QLabel;

namespace clipsnare {

class QuickPlayWindow : public QWidget {
    Q_OBJECT
public:
    // Loads the window if it is not open, sets the movie address and shows it.
    // The browser's fields go with the requests of an https link found
    // inside TLS; the player tells `own` what it fetches.
    static QuickPlayWindow *open(config::OwnConnections &own, const QString &movieAddress,
                                 const downloads::ReplayFields &fields = {});
    // The open instance, or null.
    static QuickPlayWindow *current();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    player::EmbeddedPlayer *player_;
    QFrame *loadingNotice_;
    QLabel *loadingText_;
    QLabel *warningText_;

    explicit QuickPlayWindow(config::OwnConnections &own);
    void centreNotice();

    static QPointer<QuickPlayWindow> instance_;
};

} // namespace clipsnare
