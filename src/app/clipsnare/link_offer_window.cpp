#include "clipsnare/link_offer_window.h"

#include "clipsnare/quick_play_window.h"
#include "clipsnare/offer_actions.h"
#include "controls/button.h"
#include "controls/colour.h"
#include "controls/elided_label.h"
#include "controls/plain_text.h"
#include "downloads/url_parts.h"
#include "monitor/found_links.h"
#include "numbers/lenient_number.h"
#include "desktop/message_box.h"
#include "desktop/shell.h"
#include "desktop/twips.h"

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
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

QRect workArea()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : screenRect();
}

void refuseLink(QWidget *owner, const QString &what)
{
    desktop::MessageBox::show(owner,
                               {what + " only opens http:// and https:// addresses; this link is neither.", "Error",
                                desktop::MessageBox::Icon::Exclamation, desktop::MessageBox::Buttons::Ok});
}

} // namespace

Form1::Form1(DownloadWindows &downloads, config::OwnConnections &own, const config::DeploymentConfig &config)
    : downloads_(downloads), own_(own), config_(config), probe_(own)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle("FLV Link Found");
    // A splash-type window: on top, where it is put, and without a taskbar
    // entry (a tool window gets one on many desktops, and its position reads
    // as 0,0 when it was placed before it was shown).
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAutoFillBackground(true);

    sitename = new controls::ElidedLabel("<FLV Link Site>");
    QFont bold = sitename->font();
    bold.setBold(true);
    sitename->setFont(bold);
    // What tells links of one site apart: the name their file would be saved
    // under.
    fileName = new controls::ElidedLabel;
    QPalette dim = fileName->palette();
    dim.setColor(QPalette::WindowText, dim.color(QPalette::PlaceholderText));
    fileName->setPalette(dim);
    Label3 = new QLabel("Please Click An Option Below,");
    Label4 = new QLabel("File Size : ");
    Label5 = new controls::ElidedLabel("<Connecting...>");
    Label6Caption = new QLabel("closes in");
    Label6 = new QLabel("10");
    QFont small = Label6Caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    Label6Caption->setFont(small);
    QPalette note = Label6Caption->palette(); // dimmed: a note, not a value
    note.setColor(QPalette::WindowText, note.color(QPalette::PlaceholderText));
    Label6Caption->setPalette(note);
    Label6->setMinimumWidth(Label6->fontMetrics().horizontalAdvance("10") + 2);
    Label6->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1 = new controls::Button("Download");
    Button1 = new controls::Button("Play");
    Button1->setEnabled(false);
    Label2 = new controls::Button("External Download");
    Command1 = new controls::Button(QStringLiteral("\u2715")); // ✕
    Command1->setFixedSize(16, 16);
    Command1->setToolTip("Close");
    Image1 = new QLabel;
    Image1->setFixedSize(12, 12);
    Image1->setStyleSheet("background: #d05010; border-radius: 6px;");

    // Each row its own box: the buttons below must not widen the columns of
    // the texts above them.
    auto *title = new QHBoxLayout;
    title->setSpacing(4);
    title->addWidget(Image1);
    title->addWidget(sitename, 1);
    title->addWidget(Command1, 0, Qt::AlignTop);
    auto *size = new QHBoxLayout;
    size->setSpacing(4);
    size->addWidget(Label4);
    size->addWidget(Label5, 1);
    size->addWidget(Label6Caption);
    size->addWidget(Label6);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    actions->addWidget(Label1, 3);
    actions->addWidget(Button1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 3, 3, 4);
    layout->setSpacing(1);
    layout->addLayout(title);
    layout->addWidget(fileName);
    layout->addWidget(Label3);
    layout->addLayout(size);
    layout->addLayout(actions);
    layout->addWidget(Label2);

    for (QWidget *holder :
         {static_cast<QWidget *>(Image1), static_cast<QWidget *>(Label3), static_cast<QWidget *>(Label4),
          static_cast<QWidget *>(Label5), static_cast<QWidget *>(sitename), static_cast<QWidget *>(fileName)})
        holder->installEventFilter(this);
    // Wide enough for the size line and its countdown whole; as high as its
    // rows.
    const int width = std::max(desktop::twipsToPixels(3225),
                               Label4->sizeHint().width() + Label5->fontMetrics().horizontalAdvance("<Connecting...>")
                                   + Label6Caption->sizeHint().width() + Label6->minimumWidth() + 3 * 4 + 5 + 3 + 4);
    setFixedSize(width, std::max(desktop::twipsToPixels(1545), layout->sizeHint().height()));

    Timer2 = new QTimer(this);
    Timer2->setInterval(1000);
    Timer3 = new QTimer(this);
    Timer3->setInterval(1000);
    Timer4 = new QTimer(this);
    Timer4->setInterval(25);
    connect(Timer2, &QTimer::timeout, this, &Form1::probe);
    connect(Timer3, &QTimer::timeout, this, &Form1::countdown);
    connect(Timer4, &QTimer::timeout, this, &Form1::slide);
    connect(Command1, &QPushButton::clicked, Timer4, qOverload<>(&QTimer::start));
    connect(Label1, &QPushButton::clicked, this, &Form1::Label1_Click);
    connect(Button1, &QPushButton::clicked, this, &Form1::Button1_Click);
    connect(Label2, &QPushButton::clicked, this, &Form1::Label2_Click);
    connect(&probe_, &downloads::SizeProbe::answered, this, &Form1::probeAnswered);

    // Load: topmost, in the bottom-right corner above the taskbar.
    placeAt(0);
    Timer2->start(); // runs from the start; the monitor starts it again after the hand-over
    controls::makeLabelsPlain(this);
}

void Form1::showOffer(const monitor::LinkOffer &offer)
{
    offer_ = offer;
    if (offer.colour != 0) {
        QPalette p = sitename->palette();
        p.setColor(QPalette::WindowText, controls::colourOf(offer.colour));
        sitename->setPalette(p);
    }
    sitename->setText(QString::fromStdString(offer.label));
    if (!offer.kind.empty())
        showRecognised();
    else
        fileName->setText(
            downloads::suggestedFileName(link(), downloads::savedExtension({}, offer.mp3.value_or(false))));
    show();
    Timer2->start();
}

void Form1::showNews(const monitor::LinkOffer &news)
{
    if (news.link != offer_.link || offer_.kind.empty())
        return;
    monitor::takeNews(offer_, news);
    showRecognised();
}

// A stream or file known from its response: what it is, how long or how
// large, and what can be done with it; there is nothing to probe.
void Form1::showRecognised()
{
    QString name = downloads::suggestedFileName(link(), QString::fromStdString(offer_.extension));
    if (!offer_.variant.empty())
        name += QStringLiteral(" \u00b7 ") + QString::fromStdString(offer_.variant);
    fileName->setText(name);
    if (isStream(offer_)) {
        Label4->setText("Duration : ");
        Label5->setText(offer_.duration ? monitor::durationText(*offer_.duration)
                        : offer_.live   ? QStringLiteral("Live")
                                        : QStringLiteral("Unknown"));
    } else {
        Label4->setText("File Size : ");
        Label5->setText(offer_.size ? monitor::sizeText(*offer_.size) : QStringLiteral("Unknown"));
    }
    QString why;
    Label1->setEnabled(canDownload(offer_, &why));
    Label1->setToolTip(why);
    if (offer_.protectedStream)
        Label3->setText("Protected (DRM): cannot be saved.");
    ProbedUrl = link();
    Button1->setEnabled(canPlay(offer_));
}

QString Form1::link() const
{
    return QString::fromLatin1(offer_.link.data(), static_cast<qsizetype>(offer_.link.size()));
}

QPoint Form1::placement(const QRect &screen, const QRect &work, const QSize &window, int slot)
{
    const int taskbar = work.bottom() < screen.bottom() ? screen.bottom() - work.bottom() : 0;
    const int margin = desktop::twipsToPixels(10);
    const QPoint corner(screen.x() + screen.width() - window.width() - margin,
                        screen.y() + screen.height() - window.height() - taskbar - margin);
    if (slot <= 0)
        return corner;
    const int across = window.width() + margin;
    const int up = window.height() + margin;
    const int perColumn = std::max(1, (corner.y() - work.top()) / up + 1);
    const int columns = std::max(1, (corner.x() - work.left()) / across + 1);
    const int round = slot / (perColumn * columns);
    const int inRound = slot % (perColumn * columns);
    const int shift = (round * desktop::twipsToPixels(180)) % std::max(1, up);
    return {corner.x() - (inRound / perColumn) * across - shift, corner.y() - (inRound % perColumn) * up - shift};
}

void Form1::placeAt(int slot)
{
    slot_ = slot;
    place_ = placement(screenRect(), workArea(), size(), slot);
    move(place_);
}

// A thin border, in the desktop's own mid tone: the window has no frame,
// and on a background of its own colour it would have no edge.
void Form1::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

QString Form1::sizeText(qint64 bytes)
{
    const double kb = std::nearbyint(static_cast<double>(bytes) / 1024.0 * 1000.0) / 1000.0;
    return QString::number(kb, 'g', 15) + "KB";
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        hold();
    return QWidget::eventFilter(watched, event);
}

void Form1::hold()
{
    Timer3->stop();
    Label6->hide();
    Label6Caption->hide();
}

// The size probe, once: the countdown runs from here on.
void Form1::probe()
{
    Timer2->stop();
    if (probed_)
        return;
    probed_ = true;
    Timer3->start();
    if (!offer_.kind.empty())
        return; // known from its response
    const bool https = link().startsWith("https://", Qt::CaseInsensitive);
    probe_.start(link(), https && offer_.replay ? downloads::replayFields(QByteArray::fromStdString(*offer_.replay))
                                                : downloads::ReplayFields{});
}

void Form1::probeAnswered(qint64 size, int status)
{
    // An error page's length is not the file's: say it is not there.
    if (status == 404 || status == 410)
        Label5->setText(QStringLiteral("Not found (HTTP %1)").arg(status));
    else if (status >= 400)
        Label5->setText(QStringLiteral("Not available (HTTP %1)").arg(status));
    else
        Label5->setText(sizeText(size));
    ProbedUrl = link();
    Button1->setEnabled(true);
}

void Form1::countdown()
{
    Timer3->stop();
    if (Label6->text() == "0") {
        Timer4->start();
        return;
    }
    Label6->setText(QString::number(static_cast<int>(numbers::leadingNumber(Label6->text())) - 1));
    Timer3->start();
}

// From where the window was put, not from what the desktop reports.
void Form1::slide()
{
    place_.ry() += desktop::twipsToPixels(50);
    move(place_);
    if (place_.y() >= screenRect().y() + screenRect().height())
        close();
}

void Form1::Label1_Click()
{
    // The download window's Save dialog runs in here, for as long as the
    // user likes: this window must not count down or slide away meanwhile.
    QPointer<Form1> self(this);
    const monitor::LinkOffer offer = offer_;
    withOwnDialog([&] { downloadOffer(offer, downloads_, config_); });
    if (self)
        close();
}

void Form1::withOwnDialog(const std::function<void()> &open)
{
    QPointer<Form1> self(this);
    const bool counting = Timer3->isActive(), sliding = Timer4->isActive();
    Timer3->stop();
    Timer4->stop();
    open();
    if (!self)
        return;
    if (counting)
        Timer3->start();
    if (sliding)
        Timer4->start();
}

void Form1::Button1_Click()
{
    if (!downloads::isWebAddress(ProbedUrl)) {
        withOwnDialog([this] { refuseLink(this, "Play"); });
        return;
    }
    ProbedUrl = playAddress(offer_, ProbedUrl, config_);
    playOffer(offer_, ProbedUrl, config_, own_);
}

void Form1::Label2_Click()
{
    if (!downloads::isWebAddress(link())) {
        withOwnDialog([this] { refuseLink(this, "External Download"); });
        return;
    }
    desktop::Shell::openOrTell(this, link());
}

} // namespace clipsnare
