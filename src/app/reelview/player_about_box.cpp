/*
 * Builds the player's fixed-size about dialog: fixed texts, the maker's web host and e-mail
 * address taken from the deployment config, the program icon and a Close button. The dialog is
 * sized to at least its design size and centred on the primary screen. Close accepts the dialog,
 * so the caller's exec() returns. Nothing from the config is kept once the constructor ends.
 */
#include "reelview/player_about_box.h"

#include "controls/app_icon.h"
#include "controls/button.h"
#include "controls/design_names.h"
#include "controls/plain_text.h"
#include "desktop/twips.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace reelview {

PlayerAboutBox::PlayerAboutBox(const config::DeploymentConfig &config, QWidget *parent) : QDialog(parent)
{
    setWindowTitle("About Us");
    setWindowIcon(controls::applicationIcon());
    // Fixed, on top of the player, without a taskbar entry of its own.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint
                   | Qt::WindowStaysOnTopHint);
    icon_ = new QLabel;
    // The icon is drawn at 64 by 64 pixels, whatever sizes the application icon holds.
    icon_->setPixmap(controls::applicationIcon().pixmap(64, 64));
    productName_ = new QLabel("VEXLUND FLV Player");
    QFont big = productName_->font();
    big.setBold(true);
    // 1.3 times the label's own point size, so the name scales with the system font rather than
    // with a fixed size.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    productName_->setFont(big);
    maker_ = new QLabel("A Product From Vexlund");
    supportNote_ = new QLabel("Please Support Us By Visiting Our Website...");
    version_ = new QLabel("Version  : 1.00 Stable");
    release_ = new QLabel("Release : 1.0.7");
    buildDate_ = new QLabel("Build Date : 8/DEC/2008");
    webSite_ = new QLabel("http://" + config.webSiteHost);
    email_ = new QLabel(config.makerEmail);
    // Only the two addresses can be selected, so they can be copied out of the dialog.
    for (QLabel *address : {webSite_, email_})
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    closeButton_ = new controls::Button("Close");
    closeButton_->setMinimumSize(96, 28);

    auto *text = new QVBoxLayout;
    for (QLabel *l : {productName_, maker_, version_, release_, buildDate_, supportNote_, webSite_, email_})
        text->addWidget(l);
    auto *top = new QHBoxLayout;
    top->addWidget(icon_, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    // Attaching this layout to the dialog reparents every widget in the nested layouts to it, so
    // the dialog owns them all.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(closeButton_, 0, Qt::AlignRight);
    // The design size in twips turned into pixels; expandedTo keeps each side at least as large as
    // the layout needs, so a large font never clips the texts.
    const QSize design(desktop::twipsToPixels(4995), desktop::twipsToPixels(3030));
    setFixedSize(design.expandedTo(sizeHint()));
    // Without a primary screen the dialog stays where the window system puts it. Moving
    // rect().center() onto the work area's centre places the dialog's middle there.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
    // Each widget is paired with the fixed name listed beside it.
    controls::setDesignNames({
        {productName_, "Label1"},
        {maker_, "Label2"},
        {supportNote_, "Label3"},
        {version_, "Label4"},
        {release_, "Label5"},
        {buildDate_, "Label6"},
        {webSite_, "Label7"},
        {email_, "Label8"},
        {icon_, "Image1"},
        {closeButton_, "Button1"},
    });
    // Runs last, after every label has become the dialog's child through the layout above.
    controls::makeLabelsPlain(this);
}

} // namespace reelview
