#include "clipsnare/media_library_window.h"

#include "controls/app_icon.h"
#include "controls/button.h"
#include "controls/elided_label.h"
#include "controls/hover_link_label.h"
#include "controls/placement.h"
#include "controls/plain_text.h"
#include "downloads/url_parts.h"
#include "medialib/library_fetch.h"
#include "numbers/number_text.h"
#include "numbers/pseudo_random.h"
#include "desktop/message_box.h"
#include "desktop/twips.h"
#include "player/embedded_player.h"
#include "playback/movie_address.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace clipsnare {

namespace {

const char *const kInitialCaptions[medialib::kLibrarySlots] = {
    "\\Animes", "\\Movies", "\\Music", "\\TV Series", "\\Trailers", "\\Snapshots", "\\Technical", "\\Others"};

// Where things stand, in twips.
constexpr int kSlotLeft = 120;
constexpr int kSlotTop = 960;
constexpr int kSlotPitch = 600;
constexpr int kSlotWidth = 3000;
constexpr int kSlotHeight = 540;
constexpr QRect kPlayerHome(3360, 1440, 3735, 2655);

QFrame *panel(QWidget *parent, QLabel *&label, const QString &text)
{
    auto *frame = new QFrame(parent);
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    label = new QLabel(text, frame);
    auto *layout = new QVBoxLayout(frame);
    layout->addWidget(label);
    frame->adjustSize();
    frame->hide();
    return frame;
}

// What stands in for a picture that is nowhere: a plain grey folder.
QPixmap neutralIcon()
{
    QPixmap icon(48, 48);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(QColor(0xc8, 0xc8, 0xc8));
    p.drawRoundedRect(QRectF(4.5, 8.5, 18, 8), 2, 2);
    p.drawRoundedRect(QRectF(3.5, 12.5, 41, 29), 3, 3);
    return icon;
}

QPointer<Form4> &instance()
{
    static QPointer<Form4> window;
    return window;
}

} // namespace

Form4 *Form4::open(config::OwnConnections &own, const config::DeploymentConfig &config, const QWidget *beside)
{
    if (!instance()) {
        instance() = new Form4(own, config);
        instance()->setAttribute(Qt::WA_DeleteOnClose);
        controls::placeBeside(instance(), beside);
    }
    instance()->show();
    instance()->raise();
    instance()->activateWindow();
    return instance();
}

QPixmap Form4::folderIcon(const QString &iconPath)
{
    // "icons/N.jpg" in the working folder, as the library has always looked;
    // then the pictures that come with the program, beside it.
    const QString besideProgram = QCoreApplication::applicationDirPath() + "/" + iconPath;
    for (const QString &path : {iconPath, besideProgram, QString(besideProgram).replace(".jpg", ".png")}) {
        const QPixmap icon(path);
        if (!icon.isNull())
            return icon;
    }
    return neutralIcon();
}

QRect Form4::twipsRect(int left, int top, int width, int height) const
{
    return {desktop::twipsToPixels(left), desktop::twipsToPixels(top), desktop::twipsToPixels(width),
            desktop::twipsToPixels(height)};
}

Form4::Form4(config::OwnConnections &own, const config::DeploymentConfig &config, QWidget *parent)
    : QWidget(parent), config_(config)
{
    setWindowTitle("Bookmark And Share Online Beta");
    setWindowIcon(controls::applicationIcon());
    setFixedSize(desktop::twipsToPixels(7320), desktop::twipsToPixels(6600));

    Text2 = new QLineEdit("Search Keyword", this);
    Text2->setGeometry(twipsRect(kSlotLeft, 150, 2800, 360));
    Text2->installEventFilter(this);
    Button6 = new controls::Button("Search", this);
    Button6->setGeometry(twipsRect(3000, 150, 1100, 360));
    Label5 = new QLabel("[Search Is Not Avilable On Beta Really Sorry Guys...]", this);
    Label5->setGeometry(twipsRect(kSlotLeft, 560, 7000, 300));

    framehover = new QFrame(this);
    framehover->setFrameShape(QFrame::StyledPanel);
    framehover->setAutoFillBackground(true);
    framehover->setBackgroundRole(QPalette::Highlight);
    framehover->setGeometry(twipsRect(kSlotLeft - 60, kSlotTop - 50, kSlotWidth + 120, kSlotHeight + 100));
    framehover->hide();
    for (int i = 0; i < medialib::kLibrarySlots; ++i) {
        const int top = kSlotTop + i * kSlotPitch;
        Image11[i] = new QLabel(this);
        Image11[i]->setGeometry(twipsRect(kSlotLeft, top, kSlotWidth, kSlotHeight));
        Image11[i]->setCursor(Qt::PointingHandCursor);
        Image11[i]->installEventFilter(this);
        Image11[i]->setMouseTracking(true);
        Image2[i] = new QLabel(this);
        Image2[i]->setGeometry(twipsRect(kSlotLeft + 45, top + 45, 450, 450));
        Image2[i]->setScaledContents(true);
        Image2[i]->setFrameShape(QFrame::Box);
        Image2[i]->installEventFilter(this);
        Image2[i]->setMouseTracking(true);
        Image2[i]->setPixmap(folderIcon(QStringLiteral("icons/%1.jpg").arg(i + 1))); // the root folders' own
        Label2[i] = new QLabel(kInitialCaptions[i], this);
        Label2[i]->setGeometry(twipsRect(kSlotLeft + 600, top + 120, kSlotWidth - 600, 300));
        Label2[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    Label15 = new QLabel("<< Previous", this);
    Label15->setGeometry(twipsRect(kSlotLeft, kSlotTop + medialib::kLibrarySlots * kSlotPitch + 60, 1300, 300));
    Label14 = new QLabel("Next >>", this);
    Label14->setGeometry(twipsRect(kSlotLeft + 2000, kSlotTop + medialib::kLibrarySlots * kSlotPitch + 60, 1000, 300));

    // Up to the "[  ]" button; a title a little too long is drawn smaller,
    // a much longer one is cut and whole in its tooltip.
    videotitle = new controls::ElidedLabel("Welcome To Online Media Libray", this);
    videotitle->setGeometry(twipsRect(kPlayerHome.left(), 1000, kPlayerHome.width() - 500, 360));
    QFont bold = videotitle->font();
    bold.setBold(true);
    videotitle->setFont(bold);
    videotitle->setSmallestScale(0.85);
    Button3 = new controls::Button("[  ]", this);
    Button3->setGeometry(twipsRect(kPlayerHome.right() - 450, 1020, 450, 330));
    Button3->setToolTip("Larger");
    Button1 = new controls::Button("][", this);
    Button1->setGeometry(twipsRect(kPlayerHome.right() - 450, 1020, 450, 330));
    Button1->setToolTip("Back to its place");
    Button1->hide();
    Label13 = new QLabel("Description", this);
    Label13->setGeometry(twipsRect(kPlayerHome.left(), 4200, 2000, 300));
    description = new QPlainTextEdit(
        "Welcome to the online media library: shared video links, sorted in folders. Choose a folder on the left "
        "to see what it holds, and a video to play it here.",
        this);
    description->setReadOnly(true);
    description->setGeometry(twipsRect(kPlayerHome.left(), 4500, kPlayerHome.width(), 1000));
    videopath = new QPlainTextEdit("Root->\r\n", this);
    videopath->setReadOnly(true);
    videopath->setGeometry(twipsRect(kPlayerHome.left(), 5580, kPlayerHome.width(), 450));
    Label4 = new QLabel("Posted By : ", this);
    Label4->setGeometry(twipsRect(kPlayerHome.left(), 6120, 1100, 300));
    postedby = new controls::HoverLinkLabel("Administrator", this);
    postedby->setGeometry(twipsRect(kPlayerHome.left() + 1100, 6120, 2600, 300));

    videourl = new player::EmbeddedPlayer(own, this);
    videourl->AllowFullScreen = true;
    // A chosen video plays at once.
    videourl->FlashVars = "autostart=true";
    videourl->setGeometry(twipsRect(kPlayerHome.left(), kPlayerHome.top(), kPlayerHome.width(), kPlayerHome.height()));
    movieload = panel(this, Label1, "Loading Player...");
    movieload->move(videourl->geometry().center() - movieload->rect().center());
    waiter = panel(this, Label3, "Connecting...");
    waiter->move(desktop::twipsToPixels(kSlotLeft + kSlotWidth / 2) - waiter->width() / 2,
                 desktop::twipsToPixels(kSlotTop + 4 * kSlotPitch) - waiter->height() / 2);

    connect(videourl, &player::EmbeddedPlayer::ReadyStateChange, this, [this](int state) {
        movieload->setVisible(state == 3);
        if (state == 3)
            movieload->raise();
    });
    connect(Button3, &QPushButton::clicked, this, &Form4::Button3_Click);
    connect(Button1, &QPushButton::clicked, this, &Form4::Button1_Click);
    controls::makeLabelsPlain(this);
}

bool Form4::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text2) {
        if (event->type() == QEvent::MouseButtonPress && Text2->text() == "Search Keyword")
            Text2->clear();
        return QWidget::eventFilter(watched, event);
    }
    for (int i = 0; i < medialib::kLibrarySlots; ++i) {
        if (watched != Image11[i] && watched != Image2[i])
            continue;
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
            framehover->move(framehover->x(), Image11[i]->y() - desktop::twipsToPixels(50));
            framehover->show();
            framehover->lower();
        } else if (event->type() == QEvent::MouseButtonRelease
                   && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            slotClicked(i);
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString Form4::folderAddress(const QString &id)
{
    numbers::PseudoRandom::shared().seedFromClock();
    return "http://" + config_.webSiteHost + "/getfolder.php?folderid=" + id
           + "&mathi=" + numbers::singleText(numbers::PseudoRandom::shared().next());
}

QString Form4::videoAddress(const QString &id)
{
    numbers::PseudoRandom::shared().seedFromClock();
    return "http://" + config_.webSiteHost + "/getvideo.php?videoid=" + id
           + "&mathi=" + numbers::singleText(numbers::PseudoRandom::shared().next());
}

void Form4::slotClicked(int index)
{
    if (index < 0 || index >= medialib::kLibrarySlots || Label2[index]->text().isEmpty())
        return;
    const bool folder = Label2[index]->text().startsWith('\\');
    pending_ = folder ? &Form4::applyFolder : &Form4::applyVideo;
    GetDataFromServer(folder ? folderAddress(ids[index]) : videoAddress(ids[index]));
}

// A click while a request runs starts another: each reply is applied when it
// comes.
void Form4::GetDataFromServer(const QString &url)
{
    waiter->show();
    waiter->raise();
    auto *fetch = new medialib::LibraryFetch(this);
    const auto apply = pending_;
    ++fetching_;
    connect(fetch, &medialib::LibraryFetch::replied, this, [this, fetch, apply](const QString &reply) {
        fetch->deleteLater();
        if (--fetching_ == 0)
            waiter->hide();
        if (apply)
            (this->*apply)(reply);
        emit replyHandled();
    });
    fetch->start(url);
}

void Form4::applyFolder(const QString &reply)
{
    const std::optional<QString> body = medialib::packetBody(reply);
    if (!body)
        return; // an error page, or nothing: nothing changes
    const medialib::FolderListing listing = medialib::parseFolderListing(*body);
    for (const medialib::SlotUpdate &u : listing.updates) {
        Label2[u.slot]->setText(u.filled ? u.caption : QString());
        ids[u.slot] = u.id;
        Image11[u.slot]->setVisible(u.filled);
        Image2[u.slot]->setVisible(u.filled);
        if (!u.filled)
            continue;
        Image2[u.slot]->setPixmap(folderIcon(u.iconPath));
    }
    if (listing.error)
        showError(*listing.error);
}

void Form4::applyVideo(const QString &reply)
{
    const std::optional<QString> body = medialib::packetBody(reply);
    if (!body)
        return;
    const medialib::VideoRecord record = medialib::parseVideoRecord(*body);
    if (record.title)
        videotitle->setText(*record.title);
    if (record.description)
        description->setPlainText(*record.description);
    if (record.path)
        videopath->setPlainText(*record.path);
    // Only the web is played: a reply naming a local file (or a player that
    // would play one) is not followed.
    if (record.movie && downloads::isWebAddress(*record.movie)
        && downloads::isWebAddress(playback::mediaOfMovieAddress(*record.movie)))
        videourl->LoadMovie(0, *record.movie);
    if (record.poster) {
        postedby->setNormalCaption(*record.poster);
        postedby->setMouseOverCaption(*record.poster);
    }
    if (record.posterId)
        postedbyId = *record.posterId;
    if (record.error)
        showError(*record.error);
}

void Form4::showError(const medialib::LibraryError &error)
{
    desktop::MessageBox::show(this, {"Error : " + error.description, QString::number(error.number),
                                      desktop::MessageBox::Icon::Exclamation, desktop::MessageBox::Buttons::Ok});
}

void Form4::Button3_Click()
{
    Button1->show();
    Button1->raise();
    videourl->setGeometry(rect());
    Button1->move(width() - Button1->width() - 4, 4);
}

void Form4::Button1_Click()
{
    Button1->hide();
    Button1->move(desktop::twipsToPixels(kPlayerHome.right() - 450), desktop::twipsToPixels(1020));
    videourl->setGeometry(twipsRect(kPlayerHome.left(), kPlayerHome.top(), kPlayerHome.width(), kPlayerHome.height()));
}

} // namespace clipsnare
