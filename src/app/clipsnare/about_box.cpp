/*
 * Builds the About dialog and the dark box where the credit lines scroll. The constructor lays out
 * the labels, links and OK button, and reads and checks the credits file through loadCredits. It
 * acts on that result only on the first show: good lines start the CreditsBox, a read failure
 * leaves the box empty, and an altered file closes the dialog. CreditsBox owns a CreditsScroller;
 * a 30 ms timer ticks the scroller and repaints from its rows.
 */
#include "clipsnare/about_box.h"

#include "controls/app_icon.h"
#include "controls/button.h"
#include "controls/design_names.h"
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
    // The size has to be fixed before start(), which reads width() and height() once to centre
    // each line and to count the rows; a later resize would not move them.
    setFixedSize(360, 120);
    QPalette p = palette();
    p.setColor(QPalette::Window, kCreditsBackground);
    p.setColor(QPalette::WindowText, kCreditsText);
    setPalette(p);
    setAutoFillBackground(true);
    // The timer stays stopped until start(), so the timeout lambda only runs once scroller_ holds
    // a value.
    scrollTimer_ = new QTimer(this);
    scrollTimer_->setObjectName("Timer1");
    scrollTimer_->setInterval(30);
    connect(scrollTimer_, &QTimer::timeout, this, [this] {
        scroller_->tick();
        update();
    });
}

void CreditsBox::start(const QStringList &lines)
{
    const QFontMetrics metrics(font());
    // Each line's width is measured once, here, with the font the box has now. A second start()
    // replaces the scroller and begins again from the empty rows.
    scroller_.emplace(lines, width(), height(), metrics.height(), desktop::twipsToPixels(15),
                      [metrics](const QString &line) { return metrics.horizontalAdvance(line); });
    scrollTimer_->start();
}

void CreditsBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The whole box is filled on every paint, so text from the frame before leaves no trace, and
    // the box is dark even before start().
    painter.fillRect(rect(), kCreditsBackground);
    if (!scroller_)
        return;
    painter.setPen(kCreditsText);
    // Row.y is the top of a line but drawText takes a baseline, so the ascent is added: for a row
    // at y = -5 with an ascent of 12, the text is drawn at 7.
    const int ascent = QFontMetrics(font()).ascent();
    for (const CreditsScroller::Row &row : scroller_->rows())
        painter.drawText(row.x, row.y + ascent, row.text);
}

AboutBox::AboutBox(const config::DeploymentConfig &config, QWidget *parent, const QString &creditsPath,
                   const QByteArray &creditsSha256)
    : QDialog(parent)
{
    setWindowTitle("About Us");
    setWindowIcon(controls::applicationIcon());
    icon_ = new QLabel;
    icon_->setPixmap(controls::applicationIcon().pixmap(64, 64));
    productName_ = new QLabel("VEXLUND CLIPSNARE");
    QFont big = productName_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    productName_->setFont(big);
    maker_ = new QLabel("A Product From Vexlund");
    supportNote_ = new QLabel("Please Support Us By Visiting Our Website...");
    version_ = new QLabel("Version  : 2.00 Beta");
    libraryVersion_ = new QLabel("Media Library : 1.00 Alpha");
    buildDate_ = new QLabel("Build Date : 24/Sep/2009");
    emailLink_ = new controls::HoverLinkLabel(config.makerEmail);
    emailLink_->setMouseOverCaption(config.makerEmail + "   ");
    const QString webSite = "http://" + config.webSiteHost;
    webSiteLink_ = new controls::HoverLinkLabel(webSite);
    okButton_ = new controls::Button("OK");
    okButton_->setMinimumSize(96, 28);
    creditsBox_ = new CreditsBox;

    auto *text = new QVBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{productName_, maker_, version_, libraryVersion_, buildDate_})
        text->addWidget(w);
    text->addSpacing(6);
    text->addWidget(supportNote_);
    text->addWidget(webSiteLink_);
    text->addWidget(emailLink_);
    auto *top = new QHBoxLayout;
    top->addWidget(icon_, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(okButton_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addLayout(top);
    layout->addWidget(creditsBox_, 0, Qt::AlignHCenter);
    layout->addLayout(bottom);
    // The dialog takes its layout's size hint and cannot be resized, which keeps the credits box
    // at its fixed size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(webSiteLink_, &controls::HoverLinkLabel::clicked, this,
            [this, webSite] { desktop::Shell::openOrTell(this, webSite); });

    // The file is read and hashed here, before the dialog is shown; showEvent only acts on the
    // stored result.
    credits_ = loadCredits(creditsPath, creditsSha256);
    controls::setDesignNames({
        {productName_, "Label1"},
        {maker_, "Label4"},
        {supportNote_, "Label5"},
        {version_, "Label6"},
        {libraryVersion_, "Label7"},
        {buildDate_, "Label8"},
        {emailLink_, "HoverLinkLabel1"},
        {webSiteLink_, "HoverLinkLabel2"},
        {okButton_, "Command1"},
        {icon_, "Image1"},
        {creditsBox_, "picCredits"},
    });
    controls::makeLabelsPlain(this);
}

// The credits are told about once the box is on screen: a failure shows its
// message over the About box.
void AboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // loaded_ makes a hidden and re-shown dialog skip the credits step, so scrolling is not
    // restarted and no message box is repeated.
    if (loaded_)
        return;
    loaded_ = true;
    // With a zero delay the show finishes before a modal message box runs its own event loop. With
    // `this` as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        switch (credits_.problem) {
        case CreditsFile::Problem::None:
            creditsBox_->start(credits_.lines);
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
            // This runs after the message box has been answered, so the user reads the message
            // before the dialog goes.
            reject();
            break;
        }
    });
}

void AboutBox::mouseReleaseEvent(QMouseEvent *event)
{
    QDialog::mouseReleaseEvent(event);
    // childAt returns null only where no child widget lies, such as the margins and the gaps
    // between layout items. A left-button release on a label, the icon or the credits box does not
    // close the dialog.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
        reject(); // a click on the window's background closes it
}

} // namespace clipsnare
