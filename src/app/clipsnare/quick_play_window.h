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

class frmplay : public QWidget {
    Q_OBJECT
public:
    // Loads the window if it is not open, sets the movie address and shows it.
    // The browser's fields go with the requests of an https link found
    // inside TLS; the player tells `own` what it fetches.
    static frmplay *open(config::OwnConnections &own, const QString &movieAddress,
                         const downloads::ReplayFields &fields = {});
    // The open instance, or null.
    static frmplay *current();

    player::EmbeddedPlayer *WebBrowser1;
    QFrame *Picture1;
    QLabel *Label1;
    QLabel *Label2;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit frmplay(config::OwnConnections &own);
    void centreNotice();

    static QPointer<frmplay> instance_;
};

} // namespace clipsnare
