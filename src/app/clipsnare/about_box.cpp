#include "clipsnare/about_box.h"

#include "controls/app_icon.h"
#include "controls/button.h"
#include "controls/hover_link_label.h"
#include "controls/plain_text.h"
#include "desktop/message_box.h"
#include "desktop/shell.h"
#include "desktop/twips.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace clipsnare {

namespace {

const QColor kCreditsBackground(0x20, 0x24, 0x2a);
const QColor kCreditsText(0xc8, 0xc8, 0xc8);

} // namespace

CreditsBox::CreditsBox(QWidget *parent) : QWidget(parent)
{
    setFixedSize(360, 120);
    QPalette p = palette();
    p.setColor(QPalette::Window, kCreditsBackground);
    p.setColor(QPalette::WindowText, kCreditsText);
    setPalette(p);
    setAutoFillBackground(true);
    Timer1 = new QTimer(this);
    Timer1->setInterval(30);
    connect(Timer1, &QTimer::timeout, this, [this] {
        scroller_->tick();
        update();
    });
}

void CreditsBox::start(const QStringList &lines)
{
    const QFontMetrics metrics(font());
    scroller_.emplace(lines, width(), height(), metrics.height(), desktop::twipsToPixels(15),
                      [metrics](const QString &line) { return metrics.horizontalAdvance(line); });
    Timer1->start();
}

void CreditsBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kCreditsBackground);
    if (!scroller_)
        return;
    painter.setPen(kCreditsText);
    const int ascent = QFontMetrics(font()).ascent();
    for (const CreditsScroller::Row &row : scroller_->rows())
        painter.drawText(row.x, row.y + ascent, row.text);
}

aboutus::aboutus(const config::DeploymentConfig &config, QWidget *parent, const QString &creditsPath,
                 const QByteArray &creditsSha256)
    : QDialog(parent)
{
    setWindowTitle("About Us");
    setWindowIcon(controls::applicationIcon());
    Image1 = new QLabel;
    Image1->setPixmap(controls::applicationIcon().pixmap(64, 64));
    Label1 = new QLabel("VEXLUND CLIPSNARE");
    QFont big = Label1->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    Label1->setFont(big);
    Label4 = new QLabel("A Product From Vexlund");
    Label5 = new QLabel("Please Support Us By Visiting Our Website...");
    Label6 = new QLabel("Version  : 2.00 Beta");
    Label7 = new QLabel("Media Library : 1.00 Alpha");
    Label8 = new QLabel("Build Date : 24/Sep/2009");
    HoverLinkLabel1 = new controls::HoverLinkLabel(config.makerEmail);
    HoverLinkLabel1->setMouseOverCaption(config.makerEmail + "   ");
    const QString webSite = "http://" + config.webSiteHost;
    HoverLinkLabel2 = new controls::HoverLinkLabel(webSite);
    Command1 = new controls::Button("OK");
    Command1->setMinimumSize(96, 28);
    picCredits = new CreditsBox;

    auto *text = new QVBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, Label4, Label6, Label7, Label8})
        text->addWidget(w);
    text->addSpacing(6);
    text->addWidget(Label5);
    text->addWidget(HoverLinkLabel2);
    text->addWidget(HoverLinkLabel1);
    auto *top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Command1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addLayout(top);
    layout->addWidget(picCredits, 0, Qt::AlignHCenter);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
    connect(HoverLinkLabel2, &controls::HoverLinkLabel::clicked, this,
            [this, webSite] { desktop::Shell::openOrTell(this, webSite); });

    credits_ = loadCredits(creditsPath, creditsSha256);
    controls::makeLabelsPlain(this);
}

// The credits are told about once the box is on screen: a failure shows its
// message over the About box.
void aboutus::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (loaded_)
        return;
    loaded_ = true;
    QTimer::singleShot(0, this, [this] {
        switch (credits_.problem) {
        case CreditsFile::Problem::None:
            picCredits->start(credits_.lines);
            break;
        case CreditsFile::Problem::Unreadable:
            // The box stays empty: the scroller never runs on a partial list.
            desktop::MessageBox::show(this, {"Could not load Credits", " Credits Demo",
                                              desktop::MessageBox::Icon::Critical, desktop::MessageBox::Buttons::Ok});
            break;
        case CreditsFile::Problem::Altered:
            // Only the About box closes: the monitor and running downloads go on.
            desktop::MessageBox::show(
                this, {"The credits file image.clx has been altered; the About box cannot show it.", " Credits Demo",
                       desktop::MessageBox::Icon::Critical, desktop::MessageBox::Buttons::Ok});
            reject();
            break;
        }
    });
}

void aboutus::mouseReleaseEvent(QMouseEvent *event)
{
    QDialog::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
        reject(); // a click on the window's background closes it
}

} // namespace clipsnare
