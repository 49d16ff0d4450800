#include "clipsnare/quick_play_window.h"
#include "controls/design_names.h"
#include "controls/plain_text.h"

#include "desktop/twips.h"
#include "player/embedded_player.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace clipsnare {

QPointer<QuickPlayWindow> QuickPlayWindow::instance_;

QuickPlayWindow *QuickPlayWindow::open(config::OwnConnections &own, const QString &movieAddress,
                                       const downloads::ReplayFields &fields)
{
    if (!instance_)
        instance_ = new QuickPlayWindow(own);
    instance_->player_->setRequestFields(fields);
    instance_->player_->setMovie(movieAddress);
    instance_->show();
    instance_->raise();
    return instance_;
}

QuickPlayWindow *QuickPlayWindow::current()
{
    return instance_;
}

QuickPlayWindow::QuickPlayWindow(config::OwnConnections &own)
{
    setAttribute(Qt::WA_DeleteOnClose); // closing unloads; the next opening loads anew
    setWindowTitle("Quick Play");
    resize(desktop::twipsToPixels(9600), desktop::twipsToPixels(7800));

    player_ = new player::EmbeddedPlayer(own, this);
    player_->AllowFullScreen = false;
    player_->move(0, 0);

    loadingNotice_ = new QFrame(this);
    loadingNotice_->setFrameShape(QFrame::Box);
    loadingNotice_->setAutoFillBackground(true);
    loadingText_ = new QLabel("Loading Online FLV Player, Please Wait...", loadingNotice_);
    warningText_ = new QLabel("Some flv videos might not work in this player", loadingNotice_);
    auto *notice = new QVBoxLayout(loadingNotice_);
    notice->addWidget(loadingText_);
    notice->addWidget(warningText_);
    loadingNotice_->adjustSize();

    // Load: the notice shows, the player fills the window.
    loadingNotice_->show();
    player_->resize(size());
    centreNotice();
    loadingNotice_->raise();

    connect(player_, &player::EmbeddedPlayer::ReadyStateChange, this, [this](int state) {
        if (state == 4)
            loadingNotice_->hide();
    });
    // The notice stays over a movie that never loads; it says why.
    connect(player_, &player::EmbeddedPlayer::playbackFailed, this, [this](const QString &reason) {
        loadingText_->setText("Could not play this link");
        warningText_->setText(reason);
        loadingNotice_->adjustSize();
        centreNotice();
    });
    controls::setDesignNames({
        {player_, "WebBrowser1"},
        {loadingNotice_, "Picture1"},
        {loadingText_, "Label1"},
        {warningText_, "Label2"},
    });
    controls::makeLabelsPlain(this);
}

// A closed window is deleted later; until then it must not be handed out
// again.
void QuickPlayWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && instance_ == this)
        instance_ = nullptr;
}

void QuickPlayWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The player fills the window: the sizes here are the window's inside,
    // with no frame to allow for.
    player_->resize(size());
    centreNotice();
}

void QuickPlayWindow::centreNotice()
{
    loadingNotice_->move(width() / 2 - loadingNotice_->width() / 2, height() / 2 - loadingNotice_->height() / 2);
}

} // namespace clipsnare
