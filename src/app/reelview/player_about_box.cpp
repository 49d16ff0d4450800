#include "reelview/player_about_box.h"

#include "controls/plain_text.h"
#include "controls/app_icon.h"
#include "controls/button.h"
#include "desktop/twips.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace reelview {

Form2::Form2(const config::DeploymentConfig &config, QWidget *parent) : QDialog(parent)
{
    setWindowTitle("About Us");
    setWindowIcon(controls::applicationIcon());
    // Fixed, on top of the player, without a taskbar entry of its own.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint
                   | Qt::WindowStaysOnTopHint);
    Image1 = new QLabel;
    Image1->setPixmap(controls::applicationIcon().pixmap(64, 64));
    Label1 = new QLabel("VEXLUND FLV Player");
    QFont big = Label1->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    Label1->setFont(big);
    Label2 = new QLabel("A Product From Vexlund");
    Label3 = new QLabel("Please Support Us By Visiting Our Website...");
    Label4 = new QLabel("Version  : 1.00 Stable");
    Label5 = new QLabel("Release : 1.0.7");
    Label6 = new QLabel("Build Date : 8/DEC/2008");
    Label7 = new QLabel("http://" + config.webSiteHost);
    Label8 = new QLabel(config.makerEmail);
    for (QLabel *address : {Label7, Label8})
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Button1 = new controls::Button("Close");
    Button1->setMinimumSize(96, 28);

    auto *text = new QVBoxLayout;
    for (QLabel *l : {Label1, Label2, Label4, Label5, Label6, Label3, Label7, Label8})
        text->addWidget(l);
    auto *top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    const QSize design(desktop::twipsToPixels(4995), desktop::twipsToPixels(3030));
    setFixedSize(design.expandedTo(sizeHint()));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    controls::makeLabelsPlain(this);
}

} // namespace reelview
