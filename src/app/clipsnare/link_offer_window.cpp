/*
 * Drives a frameless, always-on-top offer window for one found link. The constructor builds the
 * layout, fixes the window's size, places it at slot 0 and starts the one-second probe timer;
 * showOffer fills in the offer and restarts that timer. When the timer fires, probe runs once. It
 * starts the countdown from 10 and, for an unrecognised link, a size probe whose answer enables
 * Play. After zero, the slide timer moves the window down until it passes the screen's bottom and
 * closes. A left click on the texts holds the countdown. Dialogs from the buttons pause both
 * timers through withOwnDialog.
 */
#include "clipsnare/link_offer_window.h"

#include "clipsnare/offer_actions.h"
#include "clipsnare/quick_play_window.h"
#include "controls/button.h"
#include "controls/colour.h"
#include "controls/design_names.h"
#include "controls/elided_label.h"
#include "controls/plain_text.h"
#include "desktop/message_box.h"
#include "desktop/shell.h"
#include "desktop/twips.h"
#include "downloads/url_parts.h"
#include "monitor/found_links.h"
#include "numbers/lenient_number.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace clipsnare {

namespace {

QRect screenRect()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    // With no primary screen, a 1024x768 rectangle at the origin is used.
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

QRect workArea()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    // The work area falls back to the whole screen, so placement then sees no taskbar.
    return s ? s->availableGeometry() : screenRect();
}

void refuseLink(QWidget *owner, const QString &what)
{
    desktop::MessageBox::show(owner,
                              {what + " only opens http:// and https:// addresses; this link is neither.", "Error",
                               desktop::MessageBox::Icon::Exclamation, desktop::MessageBox::Buttons::Ok});
}

} // namespace

LinkOfferWindow::LinkOfferWindow(DownloadWindows &downloads, config::OwnConnections &own,
                                 const config::DeploymentConfig &config)
    : downloads_(downloads), own_(own), config_(config), probe_(own)
{
    // close() destroys the window, which is why download and withOwnDialog check a QPointer after
    // a dialog has run.
    setAttribute(Qt::WA_DeleteOnClose);
    // Showing the window does not take focus from the window the user is in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle("FLV Link Found");
    // A splash-type window: on top, where it is put, and without a taskbar
    // entry (a tool window gets one on many desktops, and its position reads
    // as 0,0 when it was placed before it was shown).
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAutoFillBackground(true);

    siteLabel_ = new controls::ElidedLabel("<FLV Link Site>");
    QFont bold = siteLabel_->font();
    bold.setBold(true);
    siteLabel_->setFont(bold);
    // What tells links of one site apart: the name their file would be saved
    // under.
    fileNameLabel_ = new controls::ElidedLabel;
    QPalette dim = fileNameLabel_->palette();
    dim.setColor(QPalette::WindowText, dim.color(QPalette::PlaceholderText));
    fileNameLabel_->setPalette(dim);
    prompt_ = new QLabel("Please Click An Option Below,");
    sizeCaption_ = new QLabel("File Size : ");
    sizeText_ = new controls::ElidedLabel("<Connecting...>");
    countdownCaption_ = new QLabel("closes in");
    countdownText_ = new QLabel("10");
    QFont small = countdownCaption_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    countdownCaption_->setFont(small);
    QPalette note = countdownCaption_->palette(); // dimmed: a note, not a value
    note.setColor(QPalette::WindowText, note.color(QPalette::PlaceholderText));
    countdownCaption_->setPalette(note);
    // Wide enough for "10" so that the label keeps its width as the count drops to one digit.
    countdownText_->setMinimumWidth(countdownText_->fontMetrics().horizontalAdvance("10") + 2);
    countdownText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    downloadButton_ = new controls::Button("Download");
    playButton_ = new controls::Button("Play");
    playButton_->setEnabled(false);
    externalButton_ = new controls::Button("External Download");
    closeButton_ = new controls::Button(QStringLiteral("\u2715")); // ✕
    closeButton_->setFixedSize(16, 16);
    closeButton_->setToolTip("Close");
    mark_ = new QLabel;
    mark_->setFixedSize(12, 12);
    mark_->setStyleSheet("background: #d05010; border-radius: 6px;");

    // Each row its own box: the buttons below must not widen the columns of
    // the texts above them.
    auto *title = new QHBoxLayout;
    title->setSpacing(4);
    title->addWidget(mark_);
    title->addWidget(siteLabel_, 1);
    title->addWidget(closeButton_, 0, Qt::AlignTop);
    auto *size = new QHBoxLayout;
    size->setSpacing(4);
    size->addWidget(sizeCaption_);
    size->addWidget(sizeText_, 1);
    size->addWidget(countdownCaption_);
    size->addWidget(countdownText_);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    actions->addWidget(downloadButton_, 3);
    actions->addWidget(playButton_, 2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 3, 3, 4);
    layout->setSpacing(1);
    layout->addLayout(title);
    layout->addWidget(fileNameLabel_);
    layout->addWidget(prompt_);
    layout->addLayout(size);
    layout->addLayout(actions);
    layout->addWidget(externalButton_);

    // Clicks on these texts, but not on the buttons, hold the countdown through eventFilter.
    for (QWidget *holder : {static_cast<QWidget *>(mark_), static_cast<QWidget *>(prompt_),
                            static_cast<QWidget *>(sizeCaption_), static_cast<QWidget *>(sizeText_),
                            static_cast<QWidget *>(siteLabel_), static_cast<QWidget *>(fileNameLabel_)})
        holder->installEventFilter(this);
    // Wide enough for the size line and its countdown whole; as high as its
    // rows.
    const int width =
        std::max(desktop::twipsToPixels(3225),
                 sizeCaption_->sizeHint().width() + sizeText_->fontMetrics().horizontalAdvance("<Connecting...>")
                     + countdownCaption_->sizeHint().width() + countdownText_->minimumWidth() + 3 * 4 + 5 + 3 + 4);
    // The width above is the size row's four widgets plus 3 * 4 for the spacing between them and
    // the side margins. The height is at least 1545 twips or the layout's own height. A fixed size
    // also means placeAt can use size() right away.
    setFixedSize(width, std::max(desktop::twipsToPixels(1545), layout->sizeHint().height()));

    probeTimer_ = new QTimer(this);
    probeTimer_->setInterval(1000);
    countdown_ = new QTimer(this);
    countdown_->setInterval(1000);
    slideTimer_ = new QTimer(this);
    // Each 25 ms tick moves the window 50 twips down in slide.
    slideTimer_->setInterval(25);
    connect(probeTimer_, &QTimer::timeout, this, &LinkOfferWindow::probe);
    connect(countdown_, &QTimer::timeout, this, &LinkOfferWindow::countdown);
    connect(slideTimer_, &QTimer::timeout, this, &LinkOfferWindow::slide);
    // The close button does not close at once: it starts the slide, which closes the window once
    // it is off screen.
    connect(closeButton_, &QPushButton::clicked, slideTimer_, qOverload<>(&QTimer::start));
    connect(downloadButton_, &QPushButton::clicked, this, &LinkOfferWindow::download);
    connect(playButton_, &QPushButton::clicked, this, &LinkOfferWindow::play);
    connect(externalButton_, &QPushButton::clicked, this, &LinkOfferWindow::externalDownload);
    connect(&probe_, &downloads::SizeProbe::answered, this, &LinkOfferWindow::showProbeAnswer);

    // Load: topmost, in the bottom-right corner above the taskbar.
    placeAt(0);
    probeTimer_->start(); // runs from the start; the monitor starts it again after the hand-over
    controls::setDesignNames({
        {siteLabel_, "sitename"},
        {fileNameLabel_, "fileName"},
        {prompt_, "Label3"},
        {sizeCaption_, "Label4"},
        {sizeText_, "Label5"},
        {countdownCaption_, "Label6Caption"},
        {countdownText_, "Label6"},
        {downloadButton_, "Label1"},
        {playButton_, "Button1"},
        {externalButton_, "Label2"},
        {closeButton_, "Command1"},
        {mark_, "Image1"},
        {probeTimer_, "Timer2"},
        {countdown_, "Timer3"},
        {slideTimer_, "Timer4"},
    });
    controls::makeLabelsPlain(this);
}

void LinkOfferWindow::showOffer(const monitor::LinkOffer &offer)
{
    offer_ = offer;
    // Colour 0 keeps the label's default colour.
    if (offer.colour != 0) {
        QPalette p = siteLabel_->palette();
        p.setColor(QPalette::WindowText, controls::colourOf(offer.colour));
        siteLabel_->setPalette(p);
    }
    siteLabel_->setText(QString::fromStdString(offer.label));
    // A recognised offer (kind set) shows its details at once. Otherwise the name is guessed from
    // the link and the MP3 flag, and the probe fills in the size later.
    if (!offer.kind.empty())
        showRecognised();
    else
        fileNameLabel_->setText(
            downloads::suggestedFileName(link(), downloads::savedExtension({}, offer.mp3.value_or(false))));
    show();
    // Gives the window a second on screen before the probe. If probe has already run, probed_
    // makes this later firing return at once.
    probeTimer_->start();
}

void LinkOfferWindow::showNews(const monitor::LinkOffer &news)
{
    // News is taken only for the same link and only once the offer is recognised; any other news
    // is dropped.
    if (news.link != offer_.link || offer_.kind.empty())
        return;
    monitor::takeNews(offer_, news);
    showRecognised();
}

// A stream or file known from its response: what it is, how long or how
// large, and what can be done with it; there is nothing to probe.
void LinkOfferWindow::showRecognised()
{
    QString name = downloads::suggestedFileName(link(), QString::fromStdString(offer_.extension));
    if (!offer_.variant.empty())
        name += QStringLiteral(" \u00b7 ") + QString::fromStdString(offer_.variant);
    fileNameLabel_->setText(name);
    // Streams show a duration, or "Live" for a live stream with none; files show a size.
    if (isStream(offer_)) {
        sizeCaption_->setText("Duration : ");
        sizeText_->setText(offer_.duration ? monitor::durationText(*offer_.duration)
                           : offer_.live   ? QStringLiteral("Live")
                                           : QStringLiteral("Unknown"));
    } else {
        sizeCaption_->setText("File Size : ");
        sizeText_->setText(offer_.size ? monitor::sizeText(*offer_.size) : QStringLiteral("Unknown"));
    }
    QString why;
    downloadButton_->setEnabled(canDownload(offer_, &why));
    downloadButton_->setToolTip(why);
    if (offer_.protectedStream)
        prompt_->setText("Protected (DRM): cannot be saved.");
    // No probe runs for a recognised offer, so the link becomes Play's address here.
    probedUrl_ = link();
    playButton_->setEnabled(canPlay(offer_));
}

QString LinkOfferWindow::link() const
{
    return QString::fromLatin1(offer_.link.data(), static_cast<qsizetype>(offer_.link.size()));
}

QPoint LinkOfferWindow::placement(const QRect &screen, const QRect &work, const QSize &window, int slot)
{
    // taskbar is the strip below the work area's bottom, or 0 if the work area reaches the
    // screen's bottom.
    const int taskbar = work.bottom() < screen.bottom() ? screen.bottom() - work.bottom() : 0;
    const int margin = desktop::twipsToPixels(10);
    const QPoint corner(screen.x() + screen.width() - window.width() - margin,
                        screen.y() + screen.height() - window.height() - taskbar - margin);
    if (slot <= 0)
        return corner;
    const int across = window.width() + margin;
    const int up = window.height() + margin;
    // E.g. with corner.y 800, work top 0 and up 160, perColumn is 800 / 160 + 1 = 6. With 2
    // columns a round holds 12 slots, so slot 13 is round 1 and inRound 1: column 0, one step up
    // from the corner, shifted by one round's offset.
    const int perColumn = std::max(1, (corner.y() - work.top()) / up + 1);
    const int columns = std::max(1, (corner.x() - work.left()) / across + 1);
    const int round = slot / (perColumn * columns);
    const int inRound = slot % (perColumn * columns);
    // Each round shifts a further 180 twips, wrapped within one window height plus margin.
    const int shift = (round * desktop::twipsToPixels(180)) % std::max(1, up);
    return {corner.x() - (inRound / perColumn) * across - shift, corner.y() - (inRound % perColumn) * up - shift};
}

void LinkOfferWindow::placeAt(int slot)
{
    slot_ = slot;
    place_ = placement(screenRect(), workArea(), size(), slot);
    move(place_);
}

// A thin border, in the desktop's own mid tone: the window has no frame,
// and on a background of its own colour it would have no edge.
void LinkOfferWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // Adjusted by -1 so that the right and bottom lines fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

QString LinkOfferWindow::sizeText(qint64 bytes)
{
    // Rounds to three decimals of KB. E.g. 1000 bytes: 0.9765625 KB, times 1000 is 976.5625, which
    // rounds to 977 and gives "0.977KB"; 1536 bytes gives "1.5KB", with no trailing zeros.
    const double kb = std::nearbyint(static_cast<double>(bytes) / 1024.0 * 1000.0) / 1000.0;
    return QString::number(kb, 'g', 15) + "KB";
}

bool LinkOfferWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release holds the countdown, and the event is still passed on.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        hold();
    return QWidget::eventFilter(watched, event);
}

void LinkOfferWindow::hold()
{
    // Only the countdown stops: a slide already under way goes on.
    countdown_->stop();
    countdownText_->hide();
    countdownCaption_->hide();
}

// The size probe, once: the countdown runs from here on.
void LinkOfferWindow::probe()
{
    // Stopped first, so the timer fires at most once per start.
    probeTimer_->stop();
    if (probed_)
        return;
    probed_ = true;
    countdown_->start();
    if (!offer_.kind.empty())
        return; // known from its response
    const bool https = link().startsWith("https://", Qt::CaseInsensitive);
    // Replay fields go with the probe only for https links that carry a replay; otherwise the
    // probe gets none.
    probe_.start(link(), https && offer_.replay ? downloads::replayFields(QByteArray::fromStdString(*offer_.replay))
                                                : downloads::ReplayFields{});
}

void LinkOfferWindow::showProbeAnswer(qint64 size, int status)
{
    // An error page's length is not the file's: say it is not there.
    if (status == 404 || status == 410)
        sizeText_->setText(QStringLiteral("Not found (HTTP %1)").arg(status));
    else if (status >= 400)
        sizeText_->setText(QStringLiteral("Not available (HTTP %1)").arg(status));
    else
        sizeText_->setText(sizeText(size));
    probedUrl_ = link();
    // Play is enabled whatever the status was.
    playButton_->setEnabled(true);
}

void LinkOfferWindow::countdown()
{
    countdown_->stop();
    // Each tick stops the timer and restarts it after the decrement. From "10", the slide starts
    // on the eleventh tick instead of counting further.
    if (countdownText_->text() == "0") {
        slideTimer_->start();
        return;
    }
    // The count lives only in the label's text and is read back through leadingNumber.
    countdownText_->setText(QString::number(static_cast<int>(numbers::leadingNumber(countdownText_->text())) - 1));
    countdown_->start();
}

// From where the window was put, not from what the desktop reports.
void LinkOfferWindow::slide()
{
    // Each tick moves down from place_. The window closes, and is deleted, once its top reaches
    // the screen's bottom edge.
    place_.ry() += desktop::twipsToPixels(50);
    move(place_);
    if (place_.y() >= screenRect().y() + screenRect().height())
        close();
}

void LinkOfferWindow::download()
{
    // The download window's Save dialog runs in here, for as long as the
    // user likes: this window must not count down or slide away meanwhile.
    QPointer<LinkOfferWindow> self(this);
    // A local copy is used because the window, and offer_ with it, may be deleted while the Save
    // dialog runs.
    const monitor::LinkOffer offer = offer_;
    withOwnDialog([&] { downloadOffer(offer, downloads_, config_); });
    // The window closes after Download unless it has already gone.
    if (self)
        close();
}

void LinkOfferWindow::withOwnDialog(const std::function<void()> &open)
{
    QPointer<LinkOfferWindow> self(this);
    // Only timers that were running are restarted, so a held countdown stays held.
    const bool counting = countdown_->isActive(), sliding = slideTimer_->isActive();
    countdown_->stop();
    slideTimer_->stop();
    open();
    // If the window was closed during the dialog, nothing more may touch it.
    if (!self)
        return;
    if (counting)
        countdown_->start();
    if (sliding)
        slideTimer_->start();
}

void LinkOfferWindow::play()
{
    if (!downloads::isWebAddress(probedUrl_)) {
        withOwnDialog([this] { refuseLink(this, "Play"); });
        return;
    }
    // playAddress may give another address, and it is kept as probedUrl_ for later clicks of Play.
    probedUrl_ = playAddress(offer_, probedUrl_, config_);
    playOffer(offer_, probedUrl_, config_, own_);
}

void LinkOfferWindow::externalDownload()
{
    if (!downloads::isWebAddress(link())) {
        withOwnDialog([this] { refuseLink(this, "External Download"); });
        return;
    }
    desktop::Shell::openOrTell(this, link());
}

} // namespace clipsnare
