// The media library window against a scripted server on 127.0.0.1 named as
// the maker's web site.
#include "clipsnare/media_library_window.h"
#include "controls/button.h"
#include "controls/elided_label.h"
#include "controls/hover_link_label.h"
#include "desktop/message_box.h"
#include "medialib/library_replies.h"
#include "player/embedded_player.h"
#include "support/answered_seams.h"
#include "support/controls.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/scripted_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

using clipsnare::MediaLibraryWindow;
using testsupport::ScriptedServer;
using testsupport::Step;
using testsupport::waitUntil;

// Builds a folder listing after the "3,1,0" header line. Odd entries are folders, marked by a
// leading backslash, and even entries are videos. Entry i gets id i*10 and icon i. For example,
// listing(2) gives "3,1,0\r\n\Folder 1,10,1\r\nVideo 2,20,2\r\n". Passing false drops the final
// CRLF.
QString listing(int entries, bool finalLineEnd = true)
{
    QString body = "3,1,0";
    for (int i = 1; i <= entries; ++i)
        body += QStringLiteral("\r\n%1,%2,%3")
                    .arg(i % 2 ? "\\Folder " + QString::number(i) : "Video " + QString::number(i))
                    .arg(i * 10)
                    .arg(i);
    return body + (finalLineEnd ? "\r\n" : "");
}

// A fixture with a scripted web site, a working folder holding icons, and the message boxes
// recorded through AnsweredSeams in boxes.
class MediaLibrary : public testing::Test, protected testsupport::AnsweredSeams {
protected:
    void SetUp() override
    {
        // Icons are looked for in the working folder.
        previous = QDir::currentPath();
        QDir::setCurrent(icons.path());
        QDir().mkpath("icons");
        // Icons 0 to 12 exist as 8×8 blue pictures. Higher icon numbers find no file.
        for (int n = 0; n < 13; ++n) {
            QImage icon(8, 8, QImage::Format_RGB32);
            icon.fill(Qt::blue);
            icon.save(QStringLiteral("icons/%1.jpg").arg(n));
        }
    }
    void TearDown() override
    {
        // The window is destroyed first, while the server and the icon folder still exist. The
        // working folder is restored before the temporary folder is removed.
        window.reset();
        QDir::setCurrent(previous);
    }

    // A window whose web site is the scripted server answering `reply` (a
    // packet around it) to every request.
    MediaLibraryWindow &windowAnswering(const QByteArray &body, bool packet = true)
    {
        // With packet false, the body is sent without markers. This is how replies that lack
        // <packet> are produced.
        const QByteArray payload = packet ? "<packet>" + body + "</packet>" : body;
        server.setScripts({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(payload.size())
                                       + "\r\n\r\n" + payload)}});
        config::DeploymentConfig config = config::DeploymentConfig::builtIn();
        config.webSiteHost = "127.0.0.1:" + QString::number(server.port());
        // Assigning a new window destroys any window from an earlier windowAnswering call in the
        // same test.
        window = std::make_unique<MediaLibraryWindow>(own, config);
        window->show();
        return *window;
    }

    // Clicks a slot and waits up to ten seconds for replyHandled, so the reply has been handled
    // before the test checks anything.
    void click(int slot)
    {
        bool handled = false;
        QMetaObject::Connection c =
            QObject::connect(window.get(), &MediaLibraryWindow::replyHandled, [&] { handled = true; });
        window->slotClicked(slot);
        ASSERT_TRUE(waitUntil([&] { return handled; }, 10000));
        // The connection is dropped so a later replyHandled cannot write to this call's local
        // flag.
        QObject::disconnect(c);
    }

    // Returns the Label2 caption of every slot. The tests compare it with eight-entry lists.
    QStringList captions() const
    {
        QStringList c;
        for (int slot = 0; slot < medialib::kLibrarySlots; ++slot)
            c << testsupport::child<QLabel>(window, "Label2", slot)->text();
        return c;
    }

    ScriptedServer server;
    std::unique_ptr<MediaLibraryWindow> window;
    QTemporaryDir icons;
    QString previous;
    config::OwnConnections &own = testsupport::ownConnections();
};

TEST_F(MediaLibrary, DesignedTexts)
{
    // The empty body is never requested, because this test clicks no slot.
    MediaLibraryWindow &w = windowAnswering("");
    EXPECT_EQ(w.windowTitle(), "Bookmark And Share Online Beta");
    EXPECT_EQ(captions(), (QStringList{"\\Animes", "\\Movies", "\\Music", "\\TV Series", "\\Trailers", "\\Snapshots",
                                       "\\Technical", "\\Others"}));
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "videotitle")->text(), "Welcome To Online Media Libray");
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "videotitle")->shownText(),
              testsupport::child<controls::ElidedLabel>(w, "videotitle")->text())
        << "the title is whole";
    EXPECT_LT(testsupport::child<controls::ElidedLabel>(w, "videotitle")->geometry().right(),
              testsupport::child<controls::Button>(w, "Button3")->geometry().left())
        << "and beside the button, not under it";
    EXPECT_EQ(testsupport::child<QPlainTextEdit>(w, "videopath")->toPlainText(), "Root->\n");
    EXPECT_EQ(testsupport::child<controls::HoverLinkLabel>(w, "postedby")->text(), "Administrator");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label4")->text(), "Posted By : ");
    EXPECT_TRUE(testsupport::child<player::EmbeddedPlayer>(w, "videourl")->AllowFullScreen);
    EXPECT_TRUE(testsupport::child<controls::Button>(w, "Button1")->isHidden());
    EXPECT_EQ(testsupport::child<controls::Button>(w, "Button3")->text(), "[  ]");
    EXPECT_EQ(testsupport::child<QLineEdit>(w, "Text2")->text(), "Search Keyword");
    // The first press clears the placeholder. The second press, after text is typed, leaves the
    // text alone.
    QTest::mouseClick(testsupport::child<QLineEdit>(w, "Text2"), Qt::LeftButton);
    EXPECT_TRUE(testsupport::child<QLineEdit>(w, "Text2")->text().isEmpty())
        << "the placeholder goes on the first press";
    testsupport::child<QLineEdit>(w, "Text2")->setText("cats");
    QTest::mouseClick(testsupport::child<QLineEdit>(w, "Text2"), Qt::LeftButton);
    EXPECT_EQ(testsupport::child<QLineEdit>(w, "Text2")->text(), "cats");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label5")->text(), "[Search Is Not Avilable On Beta Really Sorry Guys...]");
}

// Each request reaches the server twice with the same address; the second
// answer's first 1024 characters are the reply.
TEST_F(MediaLibrary, FolderClickListsItsEntries)
{
    MediaLibraryWindow &w = windowAnswering(listing(3).toLatin1());
    click(2);
    // A single click produces two identical requests, as the comment above the test describes.
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[0], server.requests[1]);
    // At the root, folderid is empty.
    EXPECT_TRUE(server.requests[0].startsWith("GET /getfolder.php?folderid=&mathi=0."))
        << server.requests[0].toStdString();
    // Three entries fill slots 0 to 2, and the other five slots are cleared to empty captions.
    EXPECT_EQ(captions(), (QStringList{"\\Folder 1", "Video 2", "\\Folder 3", "", "", "", "", ""}));
    EXPECT_EQ(w.slotId(0), "10");
    EXPECT_FALSE(testsupport::child<QLabel>(w, "Image2", 2)->isHidden());
    // An empty slot hides both of its image labels.
    EXPECT_TRUE(testsupport::child<QLabel>(w, "Image11", 3)->isHidden()
                && testsupport::child<QLabel>(w, "Image2", 3)->isHidden());
    EXPECT_TRUE(testsupport::child<QFrame>(w, "waiter")->isHidden());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "videotitle")->text(), "Welcome To Online Media Libray")
        << "the video area is not touched";

    // The stored id goes back as the number it is.
    server.setScripts({{Step::send("HTTP/1.0 200 OK\r\n\r\n<packet>1,1,1\r\n\\Deeper,0012,1\r\n</packet>")}});
    click(0);
    // Each click makes two requests, so the third click's first request is at index 2, and the
    // fourth click's is at index 4.
    EXPECT_TRUE(server.requests[2].startsWith("GET /getfolder.php?folderid=10&mathi="))
        << server.requests[2].toStdString();
    EXPECT_EQ(w.slotId(0), "12");
    click(0);
    EXPECT_TRUE(server.requests[4].startsWith("GET /getfolder.php?folderid=12&mathi="));
}

TEST_F(MediaLibrary, ListingsOfOtherSizes)
{
    // Without the trailing CRLF, the third line is not used: only \Folder 1 and Video 2 appear.
    windowAnswering(listing(3, false).toLatin1());
    click(0);
    EXPECT_EQ(captions().mid(0, 3), (QStringList{"\\Folder 1", "Video 2", ""})) << "the last line is never used";
    window.reset();

    // Twelve entries but only eight slots: slots fill with entries 1 to 8, so the last caption is
    // Video 8, and the surplus raises no box.
    windowAnswering(listing(12).toLatin1());
    click(0);
    EXPECT_EQ(captions().last(), "Video 8");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MediaLibrary, ReplyBeyond1024CharactersIsCutAndIgnored)
{
    // The 1100-digit id pushes the reply past 1024 characters, so the cut reply loses its closing
    // </packet> and is treated as having no packet.
    QString body = "3,1,0\r\n\\Long," + QString(1100, '9') + ",1\r\n";
    MediaLibraryWindow &w = windowAnswering(body.toLatin1());
    click(0);
    EXPECT_EQ(captions().first(), "\\Animes") << "the closing marker lies beyond the reply: nothing changes";
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(testsupport::child<QFrame>(w, "waiter")->isHidden());
}

TEST_F(MediaLibrary, VideoClickFillsTheVideoArea)
{
    MediaLibraryWindow &w = windowAnswering(listing(2).toLatin1());
    // The root folder returns listing(2), which puts the video "Video 2", with id 20, in slot 1.
    click(0);
    server.setScripts({{Step::send("HTTP/1.0 200 OK\r\n\r\n<packet>A Title|What it shows|Root->Video "
                                   "2|http://127.0.0.1:9/nonexistent/clip.flv|Someone|0077</packet>")}});
    // A caption without a leading backslash makes the click ask for a video, using the slot's id.
    click(1); // "Video 2"
    EXPECT_TRUE(server.requests[2].startsWith("GET /getvideo.php?videoid=20&mathi="));
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "videotitle")->text(), "A Title");
    EXPECT_FALSE(testsupport::child<controls::ElidedLabel>(w, "videotitle")->isElided());
    EXPECT_EQ(testsupport::child<QPlainTextEdit>(w, "description")->toPlainText(), "What it shows");
    EXPECT_EQ(testsupport::child<QPlainTextEdit>(w, "videopath")->toPlainText(), "Root->Video 2");
    EXPECT_EQ(testsupport::child<player::EmbeddedPlayer>(w, "videourl")->movie(),
              "http://127.0.0.1:9/nonexistent/clip.flv");
    EXPECT_EQ(testsupport::child<controls::HoverLinkLabel>(w, "postedby")->NormalCaption(), "Someone");
    EXPECT_EQ(testsupport::child<controls::HoverLinkLabel>(w, "postedby")->MouseOverCaption(), "Someone");
    // The poster id "0077" is stored as the number 77.
    EXPECT_EQ(w.postedById(), "77");
    EXPECT_FALSE(testsupport::child<QFrame>(w, "movieload")->isHidden()) << "loading the player";
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(captions().mid(0, 2), (QStringList{"\\Folder 1", "Video 2"})) << "the slots are not touched";
}

// A missing icon costs that icon only: a neutral picture stands in, every
// entry is listed, no box.
TEST_F(MediaLibrary, AMissingIconCostsOnlyThatIcon)
{
    // Icons 99 and 98 have no file in icons/, while icon 1 is the blue picture made in SetUp.
    MediaLibraryWindow &w = windowAnswering("3,1,0\r\n\\Ok,1,99\r\nClip,2,98\r\n\\Also,3,1\r\n");
    click(0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(captions().mid(0, 4), (QStringList{"\\Ok", "Clip", "\\Also", ""}));
    for (int slot : {0, 1, 2}) {
        EXPECT_FALSE(testsupport::child<QLabel>(w, "Image2", slot)->pixmap().isNull()) << slot;
        EXPECT_FALSE(testsupport::child<QLabel>(w, "Image2", slot)->isHidden()) << slot;
    }
    // Both missing icons get the same neutral picture, and that picture differs from the blue
    // file.
    EXPECT_EQ(testsupport::child<QLabel>(w, "Image2", 0)->pixmap().toImage(),
              testsupport::child<QLabel>(w, "Image2", 1)->pixmap().toImage())
        << "the same neutral picture";
    EXPECT_NE(testsupport::child<QLabel>(w, "Image2", 0)->pixmap().toImage(),
              testsupport::child<QLabel>(w, "Image2", 2)->pixmap().toImage());
}

// The program brings pictures of its own for the eight root folders, beside
// its executable; a picture in the working folder wins, as designed.
TEST_F(MediaLibrary, IconsBesideTheProgramAndInTheWorkingFolder)
{
    QDir("icons").removeRecursively(); // nothing in the working folder
    MediaLibraryWindow &w = windowAnswering("3,1,0\r\n\\A,1,1\r\n\\B,2,8\r\n");
    // Root slot n shows CLIPSNARE_BIN_DIR/icons/(n+1).png. For example, slot 0 shows 1.png.
    const QImage shipped1 = QImage(CLIPSNARE_BIN_DIR "/icons/1.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(shipped1.isNull()) << "shipped with the program";
    for (int slot = 0; slot < 8; ++slot) {
        const QImage shipped = QImage(QStringLiteral(CLIPSNARE_BIN_DIR "/icons/%1.png").arg(slot + 1));
        EXPECT_EQ(
            testsupport::child<QLabel>(w, "Image2", slot)->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
            shipped.convertToFormat(QImage::Format_ARGB32))
            << "the root folder " << testsupport::child<QLabel>(w, "Label2", slot)->text().toStdString()
            << " shows its picture";
    }
    // \A has icon 1, and with the working folder empty it falls back to the shipped 1.png.
    click(0);
    EXPECT_EQ(testsupport::child<QLabel>(w, "Image2", 0)->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              shipped1);
    EXPECT_TRUE(boxes.empty());

    QDir().mkpath("icons");
    QImage own(8, 8, QImage::Format_ARGB32);
    own.fill(Qt::red);
    // The data is PNG but is saved under the .jpg name the window looks for.
    own.save("icons/1.jpg", "PNG");
    // Clicking \B lists the same reply again, so slot 0 reloads icon 1, this time from the working
    // folder.
    click(1);
    EXPECT_EQ(testsupport::child<QLabel>(w, "Image2", 0)->pixmap().toImage().pixelColor(4, 4), QColor(Qt::red))
        << "the working folder's own";
}

TEST_F(MediaLibrary, BadRepliesShowTheirErrorAndKeepWhatWasDone)
{
    // The line "Broken,2" has only two fields. The test expects one exclamation box with title
    // "9", slot 0 already filled, and \Never never listed.
    windowAnswering("3,1,0\r\n\\Ok,1,1\r\nBroken,2\r\n\\Never,3,3\r\n");
    click(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error : Subscript out of range");
    EXPECT_EQ(boxes[0].title, "9");
    EXPECT_EQ(boxes[0].icon, desktop::MessageBox::Icon::Exclamation);
    EXPECT_EQ(captions().mid(0, 3), (QStringList{"\\Ok", "\\Movies", "\\Music"}))
        << "slot 0 changed, the rest keep their old content";
    window.reset();
    boxes.clear();

    // A header whose third field is not a number raises a box with title "13" and changes no slot.
    windowAnswering("3,1,abc\r\n\\Ok,1,1\r\n");
    click(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "13");
    EXPECT_EQ(captions().first(), "\\Animes");
    window.reset();
    boxes.clear();

    MediaLibraryWindow &v = windowAnswering("T|D|P|/nonexistent/x.flv|Poster");
    // The caption is changed to one without a backslash, so this click requests a video.
    testsupport::child<QLabel>(v, "Label2", 0)->setText("A video");
    // The record stops after five fields, with no poster id. Fields before the error are still
    // shown.
    click(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "9") << "a record of five fields";
    EXPECT_EQ(testsupport::child<controls::HoverLinkLabel>(v, "postedby")->NormalCaption(), "Poster")
        << "filled as far as it goes";
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(v, "videotitle")->text(), "T");
}

TEST_F(MediaLibrary, RepliesWithoutMarkersOrServerChangeNothing)
{
    // The test uses an HTML page without markers and 10 MiB of 'x' (10<<20 bytes). Neither changes
    // a caption or raises a box.
    for (const QByteArray &body : {QByteArray("<html><h1>Not Found</h1></html>"), QByteArray(10 << 20, 'x')}) {
        windowAnswering(body, false);
        click(0);
        EXPECT_EQ(captions().first(), "\\Animes");
        window.reset();
    }
    EXPECT_TRUE(boxes.empty());

    config::DeploymentConfig refused = config::DeploymentConfig::builtIn();
    // No scripted server listens behind this host, so the request fails. The test expects no box
    // and no change.
    refused.webSiteHost = "127.0.0.1:1";
    window = std::make_unique<MediaLibraryWindow>(own, refused);
    click(0);
    EXPECT_EQ(captions().first(), "\\Animes");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MediaLibrary, SilentServerLeavesTheWindowUsable)
{
    // The stalled server never answers, so the waiter frame stays up.
    server.setScripts({{Step::stall()}});
    config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    config.webSiteHost = "127.0.0.1:" + QString::number(server.port());
    window = std::make_unique<MediaLibraryWindow>(own, config);
    window->show();
    window->slotClicked(0);
    EXPECT_FALSE(testsupport::child<QFrame>(window, "waiter")->isHidden()) << "Connecting...";
    QTest::qWait(300);
    // Enlarging the player while the request is pending proves that the window still handles
    // input.
    window->enlargePlayer();
    EXPECT_FALSE(testsupport::child<controls::Button>(window, "Button1")->isHidden()) << "still answering clicks";
    // close() must return true even with the request still outstanding.
    EXPECT_TRUE(window->close());
}

TEST_F(MediaLibrary, LargerPlayerAndBack)
{
    MediaLibraryWindow &w = windowAnswering("");
    const QRect home = testsupport::child<player::EmbeddedPlayer>(w, "videourl")->geometry();
    w.enlargePlayer();
    EXPECT_FALSE(testsupport::child<controls::Button>(w, "Button1")->isHidden());
    EXPECT_EQ(testsupport::child<player::EmbeddedPlayer>(w, "videourl")->geometry(), w.rect());
    // The player is opaque: what lies under it (the "Posted By" line under
    // its control bar) does not show through.
    const int barTop = testsupport::child<player::EmbeddedPlayer>(w, "videourl")->height() - 40;
    const QImage window = w.grab(QRect(0, barTop, w.width(), 40)).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage player = testsupport::child<player::EmbeddedPlayer>(w, "videourl")
                              ->grab(QRect(0, barTop, w.width(), 40))
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    // If the window's rendering of the strip equals the player's own, nothing under the player
    // shows through.
    EXPECT_TRUE(window == player) << "the window shows the player's bar as the player draws it";
    w.shrinkPlayer();
    EXPECT_TRUE(testsupport::child<controls::Button>(w, "Button1")->isHidden());
    EXPECT_EQ(testsupport::child<player::EmbeddedPlayer>(w, "videourl")->geometry(), home);
}

} // namespace

namespace {

// A hostile library server: its texts show as they are, never as markup,
// and only a web address reaches the player.
TEST_F(MediaLibrary, ServerTextIsPlainAndOnlyWebAddressesPlay)
{
    // Names carrying HTML tags must be shown literally.
    MediaLibraryWindow &w =
        windowAnswering("3,1,0\r\n\\<img src='/etc/hostile.png'><h1>PWNED</h1>,1,1\r\n<b>UPDATE REQUIRED</b>,2,2\r\n");
    click(0);
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label2", 0)->text(), "\\<img src='/etc/hostile.png'><h1>PWNED</h1>");
    // Every label in the window uses Qt::PlainText, so no server text is interpreted as rich text.
    for (QLabel *label : w.findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    // Only http or https addresses reach the player, including one passed through a player's file=
    // parameter. Local paths and file: addresses, direct or in file=, leave the movie empty.
    struct {
        const char *movie;
        bool plays;
    } cases[] = {
        {"/etc/passwd", false},
        {"file:///etc/passwd", false},
        {"http://h.example/player.swf?file=/etc/passwd", false},
        {"http://h.example/player.swf?file=file:///etc/passwd", false},
        {"http://h.example/player.swf?file=https://h.example/v.flv", true},
        {"https://h.example/v.flv", true},
    };
    for (const auto &c : cases) {
        // Clearing the movie first means movie() shows only what this case loaded.
        testsupport::child<player::EmbeddedPlayer>(w, "videourl")->LoadMovie(0, ""); // nothing played before
        server.setScripts(
            {{Step::send("HTTP/1.0 200 OK\r\n\r\n<packet><font color=red size=7>PWNED</font>|d|p|" + QByteArray(c.movie)
                         + "|<a href='http://evil.example'>admin</a>|1</packet>")}});
        // Slot 1 holds "<b>UPDATE REQUIRED</b>", which has no backslash, so the click requests a
        // video record.
        click(1);
        EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "videotitle")->text(),
                  "<font color=red size=7>PWNED</font>")
            << "shown as it came";
        EXPECT_EQ(testsupport::child<controls::HoverLinkLabel>(w, "postedby")->NormalCaption(),
                  "<a href='http://evil.example'>admin</a>");
        EXPECT_EQ(testsupport::child<player::EmbeddedPlayer>(w, "videourl")->movie(),
                  c.plays ? QString(c.movie) : QString())
            << c.movie;
    }
}

} // namespace
