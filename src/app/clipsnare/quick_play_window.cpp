#include "clipsnare/quick_play_window.h"
#include "controls/plain_text.h"

#include "desktop/twips.h"
#include "player/embedded_player.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace clipsnare {

QPointer<frmplay> frmplay::instance_;

frmplay *frmplay::open(config::OwnConnections &own, const QString &movieAddress, const downloads::ReplayFields &fields)
{
    if (!instance_)
        instance_ = new frmplay(own);
    instance_->WebBrowser1->setRequestFields(fields);
    instance_->WebBrowser1->setMovie(movieAddress);
    instance_->show();
    instance_->raise();
    return instance_;
}

frmplay *frmplay::current()
{
    return instance_;
}

frmplay::frmplay(config::OwnConnections &own)
{
    setAttribute(Qt::WA_DeleteOnClose); // closing unloads; the next opening loads anew
    setWindowTitle("Quick Play");
    resize(desktop::twipsToPixels(9600), desktop::twipsToPixels(7800));

    WebBrowser1 = new player::EmbeddedPlayer(own, this);
    WebBrowser1->AllowFullScreen = false;
    WebBrowser1->move(0, 0);

    Picture1 = new QFrame(this);
    Picture1->setFrameShape(QFrame::Box);
    Picture1->setAutoFillBackground(true);
    Label1 = new QLabel("Loading Online FLV Player, Please Wait...", Picture1);
    Label2 = new QLabel("Some flv videos might not work in this player", Picture1);
    auto *notice = new QVBoxLayout(Picture1);
    notice->addWidget(Label1);
    notice->addWidget(Label2);
    Picture1->adjustSize();

    // Load: the notice shows, the player fills the window.
    Picture1->show();
    WebBrowser1->resize(size());
    centreNotice();
    Picture1->raise();

    connect(WebBrowser1, &player::EmbeddedPlayer::ReadyStateChange, this, [this](int state) {
        if (state == 4)
            Picture1->hide();
    });
    // The notice stays over a movie that never loads; it says why.
    connect(WebBrowser1, &player::EmbeddedPlayer::playbackFailed, this, [this](const QString &reason) {
        Label1->setText("Could not play this link");
        Label2->setText(reason);
        Picture1->adjustSize();
        centreNotice();
    });
    controls::makeLabelsPlain(this);
}

// A closed window is deleted later; until then it must not be handed out
// again.
void frmplay::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && instance_ == this)
        instance_ = nullptr;
}

void frmplay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The player fills the window: the sizes here are the window's inside,
    // with no frame to allow for.
    WebBrowser1->resize(size());
    centreNotice();
}

void frmplay::centreNotice()
{
    Picture1->move(width() / 2 - Picture1->width() / 2, height() / 2 - Picture1->height() / 2);
}

} // namespace clipsnare
