/*
 * Shows the online media library window: a column of slots for folders and videos beside an
 * embedded player with its title, description and path. open() keeps a single window in a static
 * QPointer; WA_DeleteOnClose deletes it on close, which nulls the pointer, so the next open()
 * builds a fresh window. Positions are written in twips and turned into pixels through twipsRect.
 * Clicking a slot goes through eventFilter and slotClicked: a caption starting with a backslash
 * fetches a folder listing, any other caption fetches a video record, and the apply method chosen
 * at click time handles the reply.
 */
#include "clipsnare/media_library_window.h"

#include "controls/app_icon.h"
#include "controls/button.h"
#include "controls/design_names.h"
#include "controls/elided_label.h"
#include "controls/hover_link_label.h"
#include "controls/placement.h"
#include "controls/plain_text.h"
#include "desktop/message_box.h"
#include "desktop/twips.h"
#include "downloads/url_parts.h"
#include "medialib/library_fetch.h"
#include "numbers/number_text.h"
#include "numbers/pseudo_random.h"
#include "playback/movie_address.h"
#include "player/embedded_player.h"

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

// Every slot starts as a root folder; the leading backslash is what makes slotClicked treat a slot
// as a folder.
const char *const kInitialCaptions[medialib::kLibrarySlots] = {
    "\\Animes", "\\Movies", "\\Music", "\\TV Series", "\\Trailers", "\\Snapshots", "\\Technical", "\\Others"};

// Where things stand, in twips.
constexpr int kSlotLeft = 120;
// Slot i has its top at 960 + i * 600 twips; slot 2, for example, starts at 2160 with 540 twips of
// height and 60 twips of gap before the next one.
constexpr int kSlotTop = 960;
constexpr int kSlotPitch = 600;
constexpr int kSlotWidth = 3000;
constexpr int kSlotHeight = 540;
// The player's home rectangle; since QRect::right() is left + width - 1, the buttons that use
// right() - 450 sit at 3360 + 3735 - 1 - 450 = 6644 twips.
constexpr QRect kPlayerHome(3360, 1440, 3735, 2655);

// The label is handed back through the reference argument so the caller can give it a name; the
// panel starts hidden and sized to fit its text.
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

// The static QPointer is nulled when the window is deleted, which is how open() knows it must
// build a new one.
QPointer<MediaLibraryWindow> &instance()
{
    static QPointer<MediaLibraryWindow> window;
    return window;
}

} // namespace

MediaLibraryWindow *MediaLibraryWindow::open(config::OwnConnections &own, const config::DeploymentConfig &config,
                                             const QWidget *beside)
{
    if (!instance()) {
        instance() = new MediaLibraryWindow(own, config);
        instance()->setAttribute(Qt::WA_DeleteOnClose);
        controls::placeBeside(instance(), beside);
    }
    instance()->show();
    instance()->raise();
    instance()->activateWindow();
    return instance();
}

QPixmap MediaLibraryWindow::folderIcon(const QString &iconPath)
{
    // "icons/N.jpg" in the working folder, as the library has always looked;
    // then the pictures that come with the program, beside it.
    const QString besideProgram = QCoreApplication::applicationDirPath() + "/" + iconPath;
    // For "icons/3.jpg" the order is: the working folder, then the program's own folder, then that
    // same path with .png instead of .jpg; the first one that loads wins.
    for (const QString &path : {iconPath, besideProgram, QString(besideProgram).replace(".jpg", ".png")}) {
        QPixmap icon(path);
        if (!icon.isNull())
            return icon;
    }
    // The neutral icon is painted in code, so folderIcon never returns a null pixmap.
    return neutralIcon();
}

QRect MediaLibraryWindow::twipsRect(int left, int top, int width, int height) const
{
    return {desktop::twipsToPixels(left), desktop::twipsToPixels(top), desktop::twipsToPixels(width),
            desktop::twipsToPixels(height)};
}

MediaLibraryWindow::MediaLibraryWindow(config::OwnConnections &own, const config::DeploymentConfig &config,
                                       QWidget *parent)
    : QWidget(parent), config_(config)
{
    setWindowTitle("Bookmark And Share Online Beta");
    setWindowIcon(controls::applicationIcon());
    setFixedSize(desktop::twipsToPixels(7320), desktop::twipsToPixels(6600));

    searchText_ = new QLineEdit("Search Keyword", this);
    searchText_->setGeometry(twipsRect(kSlotLeft, 150, 2800, 360));
    // The filter is installed only to clear the "Search Keyword" text on the first press; the
    // search button is not connected to anything here.
    searchText_->installEventFilter(this);
    searchButton_ = new controls::Button("Search", this);
    searchButton_->setGeometry(twipsRect(3000, 150, 1100, 360));
    searchNote_ = new QLabel("[Search Is Not Avilable On Beta Really Sorry Guys...]", this);
    searchNote_->setGeometry(twipsRect(kSlotLeft, 560, 7000, 300));

    slotHover_ = new QFrame(this);
    slotHover_->setFrameShape(QFrame::StyledPanel);
    slotHover_->setAutoFillBackground(true);
    slotHover_->setBackgroundRole(QPalette::Highlight);
    // The hover frame reaches 60 twips past the slot on each side and 50 above and below, so it
    // outlines whichever slot it is moved behind.
    slotHover_->setGeometry(twipsRect(kSlotLeft - 60, kSlotTop - 50, kSlotWidth + 120, kSlotHeight + 100));
    slotHover_->hide();
    for (int i = 0; i < medialib::kLibrarySlots; ++i) {
        const int top = kSlotTop + i * kSlotPitch;
        slotAreas_[i] = new QLabel(this);
        slotAreas_[i]->setGeometry(twipsRect(kSlotLeft, top, kSlotWidth, kSlotHeight));
        slotAreas_[i]->setCursor(Qt::PointingHandCursor);
        // The area and the icon are both filtered, so a slot reacts to the mouse wherever it is;
        // the caption lets mouse events pass through to the widgets below it.
        slotAreas_[i]->installEventFilter(this);
        slotAreas_[i]->setMouseTracking(true);
        slotIcons_[i] = new QLabel(this);
        slotIcons_[i]->setGeometry(twipsRect(kSlotLeft + 45, top + 45, 450, 450));
        slotIcons_[i]->setScaledContents(true);
        slotIcons_[i]->setFrameShape(QFrame::Box);
        slotIcons_[i]->installEventFilter(this);
        slotIcons_[i]->setMouseTracking(true);
        slotIcons_[i]->setPixmap(folderIcon(QStringLiteral("icons/%1.jpg").arg(i + 1))); // the root folders' own
        slotCaptions_[i] = new QLabel(kInitialCaptions[i], this);
        slotCaptions_[i]->setGeometry(twipsRect(kSlotLeft + 600, top + 120, kSlotWidth - 600, 300));
        slotCaptions_[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The object names carry the slot index in brackets, one per slot.
        slotAreas_[i]->setObjectName(QStringLiteral("Image11(%1)").arg(i));
        slotIcons_[i]->setObjectName(QStringLiteral("Image2(%1)").arg(i));
        slotCaptions_[i]->setObjectName(QStringLiteral("Label2(%1)").arg(i));
    }
    previousPage_ = new QLabel("<< Previous", this);
    previousPage_->setGeometry(twipsRect(kSlotLeft, kSlotTop + medialib::kLibrarySlots * kSlotPitch + 60, 1300, 300));
    nextPage_ = new QLabel("Next >>", this);
    nextPage_->setGeometry(
        twipsRect(kSlotLeft + 2000, kSlotTop + medialib::kLibrarySlots * kSlotPitch + 60, 1000, 300));

    // Up to the "[  ]" button; a title a little too long is drawn smaller,
    // a much longer one is cut and whole in its tooltip.
    videoTitle_ = new controls::ElidedLabel("Welcome To Online Media Libray", this);
    videoTitle_->setGeometry(twipsRect(kPlayerHome.left(), 1000, kPlayerHome.width() - 500, 360));
    QFont bold = videoTitle_->font();
    bold.setBold(true);
    videoTitle_->setFont(bold);
    videoTitle_->setSmallestScale(0.85);
    enlargeButton_ = new controls::Button("[  ]", this);
    enlargeButton_->setGeometry(twipsRect(kPlayerHome.right() - 450, 1020, 450, 330));
    enlargeButton_->setToolTip("Larger");
    shrinkButton_ = new controls::Button("][", this);
    shrinkButton_->setGeometry(twipsRect(kPlayerHome.right() - 450, 1020, 450, 330));
    shrinkButton_->setToolTip("Back to its place");
    shrinkButton_->hide();
    descriptionCaption_ = new QLabel("Description", this);
    descriptionCaption_->setGeometry(twipsRect(kPlayerHome.left(), 4200, 2000, 300));
    descriptionText_ = new QPlainTextEdit(
        "Welcome to the online media library: shared video links, sorted in folders. Choose a folder on the left "
        "to see what it holds, and a video to play it here.",
        this);
    descriptionText_->setReadOnly(true);
    descriptionText_->setGeometry(twipsRect(kPlayerHome.left(), 4500, kPlayerHome.width(), 1000));
    pathText_ = new QPlainTextEdit("Root->\r\n", this);
    pathText_->setReadOnly(true);
    pathText_->setGeometry(twipsRect(kPlayerHome.left(), 5580, kPlayerHome.width(), 450));
    postedByCaption_ = new QLabel("Posted By : ", this);
    postedByCaption_->setGeometry(twipsRect(kPlayerHome.left(), 6120, 1100, 300));
    postedByLink_ = new controls::HoverLinkLabel("Administrator", this);
    postedByLink_->setGeometry(twipsRect(kPlayerHome.left() + 1100, 6120, 2600, 300));

    player_ = new player::EmbeddedPlayer(own, this);
    player_->AllowFullScreen = true;
    // A chosen video plays at once.
    player_->FlashVars = "autostart=true";
    player_->setGeometry(twipsRect(kPlayerHome.left(), kPlayerHome.top(), kPlayerHome.width(), kPlayerHome.height()));
    playerLoading_ = panel(this, playerLoadingText_, "Loading Player...");
    // The loading panel is centred over the player's home rectangle.
    playerLoading_->move(player_->geometry().center() - playerLoading_->rect().center());
    connecting_ = panel(this, connectingText_, "Connecting...");
    // The connecting panel is centred on the slot column, at the top edge of slot 4: 1620 twips
    // across and 960 + 4 * 600 = 3360 twips down.
    connecting_->move(desktop::twipsToPixels(kSlotLeft + kSlotWidth / 2) - connecting_->width() / 2,
                      desktop::twipsToPixels(kSlotTop + 4 * kSlotPitch) - connecting_->height() / 2);

    connect(player_, &player::EmbeddedPlayer::ReadyStateChange, this, [this](int state) {
        // The loading panel is visible only while the ready state is 3, and it is raised so the
        // player does not cover it.
        playerLoading_->setVisible(state == 3);
        if (state == 3)
            playerLoading_->raise();
    });
    connect(enlargeButton_, &QPushButton::clicked, this, &MediaLibraryWindow::enlargePlayer);
    connect(shrinkButton_, &QPushButton::clicked, this, &MediaLibraryWindow::shrinkPlayer);
    controls::setDesignNames({
        {videoTitle_, "videotitle"},   {descriptionText_, "description"}, {pathText_, "videopath"},
        {player_, "videourl"},         {postedByCaption_, "Label4"},      {postedByLink_, "postedby"},
        {playerLoading_, "movieload"}, {playerLoadingText_, "Label1"},    {connecting_, "waiter"},
        {connectingText_, "Label3"},   {slotHover_, "framehover"},        {enlargeButton_, "Button3"},
        {shrinkButton_, "Button1"},    {descriptionCaption_, "Label13"},  {nextPage_, "Label14"},
        {previousPage_, "Label15"},    {searchNote_, "Label5"},           {searchText_, "Text2"},
        {searchButton_, "Button6"},
    });
    controls::makeLabelsPlain(this);
}

bool MediaLibraryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == searchText_) {
        // The text is cleared only while it still reads "Search Keyword", so a word already typed
        // is kept; the event still goes on to the line edit.
        if (event->type() == QEvent::MouseButtonPress && searchText_->text() == "Search Keyword")
            searchText_->clear();
        return QWidget::eventFilter(watched, event);
    }
    for (int i = 0; i < medialib::kLibrarySlots; ++i) {
        if (watched != slotAreas_[i] && watched != slotIcons_[i])
            continue;
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
            // Only the hover frame's height changes as the mouse moves between slots; it is
            // lowered so the slot's icon and caption stay drawn above it.
            slotHover_->move(slotHover_->x(), slotAreas_[i]->y() - desktop::twipsToPixels(50));
            slotHover_->show();
            slotHover_->lower();
        } else if (event->type() == QEvent::MouseButtonRelease
                   && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            slotClicked(i);
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString MediaLibraryWindow::folderAddress(const QString &id)
{
    numbers::PseudoRandom::shared().seedFromClock();
    // The clock seeds the generator just before each address, so the mathi value changes from one
    // request to the next.
    return "http://" + config_.webSiteHost + "/getfolder.php?folderid=" + id
           + "&mathi=" + numbers::singleText(numbers::PseudoRandom::shared().next());
}

QString MediaLibraryWindow::videoAddress(const QString &id)
{
    numbers::PseudoRandom::shared().seedFromClock();
    return "http://" + config_.webSiteHost + "/getvideo.php?videoid=" + id
           + "&mathi=" + numbers::singleText(numbers::PseudoRandom::shared().next());
}

void MediaLibraryWindow::slotClicked(int index)
{
    // An empty caption marks an empty slot, which applyFolder clears, so clicks on it are ignored.
    if (index < 0 || index >= medialib::kLibrarySlots || slotCaptions_[index]->text().isEmpty())
        return;
    const bool folder = slotCaptions_[index]->text().startsWith('\\');
    // pending_ is set before the fetch, and fetchFromServer copies it, so each request keeps the
    // apply method it was started with.
    pending_ = folder ? &MediaLibraryWindow::applyFolder : &MediaLibraryWindow::applyVideo;
    fetchFromServer(folder ? folderAddress(slotIds_[index]) : videoAddress(slotIds_[index]));
}

// A click while a request runs starts another: each reply is applied when it
// comes.
void MediaLibraryWindow::fetchFromServer(const QString &url)
{
    connecting_->show();
    connecting_->raise();
    auto *fetch = new medialib::LibraryFetch(this);
    // Copying the apply method means a later click that changes pending_ cannot alter how an
    // earlier reply is handled.
    const auto apply = pending_;
    ++fetching_;
    connect(fetch, &medialib::LibraryFetch::replied, this, [this, fetch, apply](const QString &reply) {
        fetch->deleteLater();
        // fetching_ counts requests still waiting, so with two requests out the "Connecting..."
        // panel stays up until the second reply has come back.
        if (--fetching_ == 0)
            connecting_->hide();
        if (apply)
            (this->*apply)(reply);
        // replyHandled is emitted after every reply, even one whose body could not be read.
        emit replyHandled();
    });
    fetch->start(url);
}

void MediaLibraryWindow::applyFolder(const QString &reply)
{
    const std::optional<QString> body = medialib::packetBody(reply);
    if (!body)
        return; // an error page, or nothing: nothing changes
    const medialib::FolderListing listing = medialib::parseFolderListing(*body);
    for (const medialib::SlotUpdate &u : listing.updates) {
        // An update marked as empty clears the caption and hides the area and icon, which leaves
        // the slot unclickable.
        slotCaptions_[u.slot]->setText(u.filled ? u.caption : QString());
        slotIds_[u.slot] = u.id;
        slotAreas_[u.slot]->setVisible(u.filled);
        slotIcons_[u.slot]->setVisible(u.filled);
        if (!u.filled)
            continue;
        slotIcons_[u.slot]->setPixmap(folderIcon(u.iconPath));
    }
    // A listing error is reported after the slot updates from the same reply have already been
    // applied.
    if (listing.error)
        showError(*listing.error);
}

void MediaLibraryWindow::applyVideo(const QString &reply)
{
    const std::optional<QString> body = medialib::packetBody(reply);
    if (!body)
        return;
    const medialib::VideoRecord record = medialib::parseVideoRecord(*body);
    // Each field is set only when the record carries it; missing fields keep whatever was shown
    // before.
    if (record.title)
        videoTitle_->setText(*record.title);
    if (record.description)
        descriptionText_->setPlainText(*record.description);
    if (record.path)
        pathText_->setPlainText(*record.path);
    // Only the web is played: a reply naming a local file (or a player that
    // would play one) is not followed.
    if (record.movie && downloads::isWebAddress(*record.movie)
        && downloads::isWebAddress(playback::mediaOfMovieAddress(*record.movie)))
        player_->LoadMovie(0, *record.movie);
    if (record.poster) {
        postedByLink_->setNormalCaption(*record.poster);
        // The poster's name is set as both the normal and the hover caption, so it looks the same
        // under the mouse.
        postedByLink_->setMouseOverCaption(*record.poster);
    }
    if (record.posterId)
        postedById_ = *record.posterId;
    if (record.error)
        showError(*record.error);
}

void MediaLibraryWindow::showError(const medialib::LibraryError &error)
{
    // The box shows the error's description as its text and the error's number as its title.
    desktop::MessageBox::show(this, {"Error : " + error.description, QString::number(error.number),
                                     desktop::MessageBox::Icon::Exclamation, desktop::MessageBox::Buttons::Ok});
}

void MediaLibraryWindow::enlargePlayer()
{
    shrinkButton_->show();
    shrinkButton_->raise();
    // The player covers the whole window, and the raised shrink button sits above it 4 px in from
    // the top right corner.
    player_->setGeometry(rect());
    shrinkButton_->move(width() - shrinkButton_->width() - 4, 4);
}

void MediaLibraryWindow::shrinkPlayer()
{
    shrinkButton_->hide();
    // Both the shrink button and the player go back to their home positions; the shrink button's
    // home is the same spot as the enlarge button's.
    shrinkButton_->move(desktop::twipsToPixels(kPlayerHome.right() - 450), desktop::twipsToPixels(1020));
    player_->setGeometry(twipsRect(kPlayerHome.left(), kPlayerHome.top(), kPlayerHome.width(), kPlayerHome.height()));
}

} // namespace clipsnare
