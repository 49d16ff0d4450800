// The found-link and download windows on a real desktop with a panel: where
// they stand, how they slide, the tray icon of a hidden download, and what
// they show in each state (screenshots in build/screenshots/).
#include "clipsnare/download_window.h"
#include "clipsnare/offer_window_registry.h"
#include "clipsnare/quick_play_window.h"
#include "controls/button.h"
#include "controls/tray_icon.h"
#include "desktop/file_dialogs.h"
#include "desktop/message_box.h"
#include "downloads/part_file.h"
#include "player/embedded_player.h"
#include "support/controls.h"
#include "support/desktop.h"
#include "support/extended_attributes.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/scripted_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <QTimer>

#include <QFileDialog>

#include <QSystemTrayIcon>

#include <QApplication>

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>

namespace {

using namespace clipsnare;
using testsupport::ScriptedServer;
using testsupport::Step;
using testsupport::waitUntil;

// Waits the full ms, because the condition given to waitUntil never becomes true; the tests use it
// to let windows appear, move or slide before a screenshot or a geometry read.
void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

// Opens two offer windows through the registry, checks where they stand, then clicks Command1 on
// the first and checks that it slides down from its own place until it is gone.
TEST(WindowsDesktop, FoundLinkWindowSlidesFromWhereItStood)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Without a bottom panel the available area would reach the screen's bottom, and the "above
    // the panel" check below would prove nothing.
    ASSERT_LT(work.bottom(), QGuiApplication::primaryScreen()->geometry().bottom()) << "a panel at the bottom";

    config::OwnConnections &own = testsupport::ownConnections();
    DownloadWindows downloads(own);
    OfferWindowRegistry registry(downloads, own, config::DeploymentConfig::builtIn());
    // The test takes windows()[0] as this first offer and windows()[1] as the second, so it relies
    // on the registry listing windows in the order they were opened.
    registry.open({"Daily Motion Video FLV Link", "http://127.0.0.1:9/first.flv", 0, std::nullopt, std::nullopt});
    registry.open({"Forced Mode !", "http://127.0.0.1:9/second.flv", 255, std::nullopt, std::nullopt});
    // QPointer turns null when the window is deleted, which lets the test detect that the first
    // window is gone once it has slid out.
    QPointer<LinkOfferWindow> first = registry.windows()[0];
    QPointer<LinkOfferWindow> second = registry.windows()[1];
    pause(800);
    testsupport::saveScreenshot(testsupport::grabScreen(), "found-link-windows");

    EXPECT_EQ(first->geometry().topLeft(), first->place()) << "where it was put";
    EXPECT_TRUE(work.contains(first->frameGeometry())) << "above the panel";
    EXPECT_LE(second->frameGeometry().bottom(), first->frameGeometry().top()) << "the second stands above the first";

    // The position is taken before the click so the slide can be measured from where the window
    // stood.
    const QPoint start = first->geometry().topLeft();
    testsupport::child<controls::Button>(first, "Command1")->click();
    // After 250 ms the window is expected part-way through its slide: same x, lower y, but less
    // than 200 px lower.
    pause(250);
    ASSERT_TRUE(first);
    testsupport::saveScreenshot(testsupport::grabScreen(), "found-link-sliding");
    const QPoint sliding = first->geometry().topLeft();
    EXPECT_EQ(sliding.x(), start.x()) << "it does not jump to the left edge";
    EXPECT_GT(sliding.y(), start.y()) << "it moves down";
    EXPECT_LT(sliding.y(), start.y() + 200) << "from where it stood";
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }, 10000));
    // The second window may already have been deleted, so it is closed only while the pointer
    // still holds it.
    if (second)
        second->close();
}

// Every test here gets Yes for message boxes and dir/video.flv for save dialogs; TearDown clears
// both answerers so that later tests get real dialogs.
class DownloadDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        // "Cancel this download?" is answered Yes: the checks close what they open.
        desktop::MessageBox::setAnswerer(
            [](const desktop::MessageBox::Request &) { return desktop::MessageBox::Answer::Yes; });
        // All downloads in these tests save to the same path, and the leftover-part test writes
        // its PartFile at exactly that path.
        desktop::FileDialogs::setAnswerer(
            [this](const desktop::FileDialogs::Settings &) { return dir.filePath("video.flv"); });
    }
    void TearDown() override
    {
        desktop::MessageBox::setAnswerer({});
        desktop::FileDialogs::setAnswerer({});
    }

    // Builds a DownloadWindow for the URL and starts it; the unique_ptr ends the window when the
    // test returns.
    std::unique_ptr<DownloadWindow> start(const QByteArray &url)
    {
        auto window = std::make_unique<DownloadWindow>(own);
        downloads::DownloadRequest request;
        request.link = QString::fromLatin1(url);
        window->start(request);
        return window;
    }

    QTemporaryDir dir;
    config::OwnConnections &own = testsupport::ownConnections();
};

// A slow transfer: mid-way with a length, and without one.
testsupport::Script trickle(bool withLength)
{
    // Sends a header, then 40 chunks of 100 bytes with 100 ms pauses between them: 4000 bytes over
    // about 4 s. Only with withLength does the header declare those 4000 bytes.
    testsupport::Script script{
        Step::send("HTTP/1.0 200 OK\r\n" + QByteArray(withLength ? "Content-Length: 4000\r\n" : "") + "\r\n")};
    for (int i = 0; i < 40; ++i) {
        script.push_back(Step::send(QByteArray(100, 'x')));
        script.push_back(Step::pause(100));
    }
    return script;
}

// A finished download says so in a balloon of its window's own icon: the
// balloon really shows, and no second icon stands beside it.
TEST_F(DownloadDesktop, DownloadCompleteShowsItsBalloon)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    // A delay of zero lets the window hide as soon as the three bytes have arrived, so the balloon
    // can be awaited right away.
    DownloadWindow::closeDelayMs = 0;
    // A three-byte body with Content-Length 3 finishes the download in one step.
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc")}});
    auto window = start(server.url("/clip.flv"));
    // The explicit cast gives the lambda a single return type, QWidget *, for both of its returns.
    auto balloon = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == "trayBalloon")
                return w;
        return static_cast<QWidget *>(nullptr);
    };
    ASSERT_TRUE(waitUntil([&] { return balloon() != nullptr; }, 5000)) << "the balloon shows";
    pause(300);
    testsupport::saveScreenshot(testsupport::grabScreen(), "download-complete-balloon");
    EXPECT_FALSE(window->isVisible());
    // It points at the download's icon in the panel, not at a corner of the
    // screen (where it lands when shown before the icon has its place).
    const QRect icon = testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->geometry();
    // An empty rectangle would mean the icon has no place in the panel yet, and the overlap check
    // below would compare against nothing.
    ASSERT_FALSE(icon.isEmpty());
    // The balloon counts as pointing at the icon if its frame overlaps the icon's rectangle
    // widened by 60 px on every side.
    EXPECT_TRUE(balloon()->frameGeometry().intersects(icon.adjusted(-60, -60, 60, 60)))
        << "balloon " << balloon()->frameGeometry().x() << "," << balloon()->frameGeometry().y() << ", icon "
        << icon.x() << "," << icon.y();
    // Visible tray icons are counted under both the application and the window, so a second icon
    // in either place makes the total more than one.
    int icons = 0;
    for (QSystemTrayIcon *icon : QCoreApplication::instance()->findChildren<QSystemTrayIcon *>())
        icons += icon->isVisible();
    for (QSystemTrayIcon *icon : window->findChildren<QSystemTrayIcon *>())
        icons += icon->isVisible();
    EXPECT_EQ(icons, 1) << "one icon for the download";
    // Puts the close delay back to 1500 ms for the tests that follow.
    DownloadWindow::closeDelayMs = 1500;
}

TEST_F(DownloadDesktop, DownloadWindowStatesAndItsTrayIcon)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);

    // After 1.6 s about 16 of the 40 chunks have arrived (about 1600 of 4000 bytes), so the bar
    // should be above zero.
    ScriptedServer known({trickle(true)});
    auto running = start(known.url("/a/rather/long/name/of/a/video/file/on/the/server.flv"));
    pause(1600);
    testsupport::saveScreenshot(testsupport::grabScreen(), "download-running");
    EXPECT_GT(testsupport::child<QProgressBar>(running, "PB")->value(), 0);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(running->frameGeometry()));

    // Command2 hides the window to the tray; the 500 ms pause gives the tray icon time to be
    // created and placed in the panel.
    testsupport::child<controls::Button>(running, "Command2")->click();
    pause(500);
    ASSERT_TRUE(controls::TrayIcon::available());
    EXPECT_FALSE(running->isVisible());
    EXPECT_TRUE(testsupport::child<controls::TrayIcon>(running, "TrayIcon1")->isCreated());
    EXPECT_FALSE(testsupport::child<controls::TrayIcon>(running, "TrayIcon1")->geometry().isEmpty())
        << "the hidden download's icon is in the panel";
    testsupport::saveScreenshot(testsupport::grabScreen(), "download-in-tray");
    // A left-button-up message from the tray icon brings the hidden window back.
    running->onTrayMessage(controls::TrayIcon::kLeftButtonUp);
    EXPECT_TRUE(running->isVisible());
    running->close();

    ScriptedServer unknown({trickle(false)});
    auto noLength = start(unknown.url("/stream.flv"));
    pause(1600);
    testsupport::saveScreenshot(testsupport::grabScreen(), "download-without-length");
    // With no length, the remaining time cannot be worked out; a bar with maximum 0 (and minimum
    // 0) is Qt's busy indicator.
    EXPECT_EQ(testsupport::child<QLabel>(noLength, "lbl_Remain")->text(), "unknown");
    EXPECT_EQ(testsupport::child<QProgressBar>(noLength, "PB")->maximum(), 0);
    noLength->close();

    ScriptedServer missing({{Step::send("HTTP/1.0 404 Not Found\r\n\r\n")}});
    auto notFound = start(missing.url("/gone.flv"));
    // A 404 status is expected to move the client to Failed, with the bar left at 0.
    ASSERT_TRUE(waitUntil([&] { return notFound->client().state() == downloads::DownloadState::Failed; }, 5000));
    pause(300);
    testsupport::saveScreenshot(testsupport::grabScreen(), "download-404");
    EXPECT_EQ(testsupport::child<QProgressBar>(notFound, "PB")->value(), 0);
    notFound->close();
}

// A download the program was killed in the middle of goes on where it
// stopped: the window says so, and its bar starts from what was there.
TEST_F(DownloadDesktop, ALeftoverPartIsGoneOnFromAndTheWindowSaysSo)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    // The skip message shows that resuming needs extended attributes kept in the temporary folder.
    if (!testsupport::keepsExtendedAttributes(dir.path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    // The server answers only the second half: bytes 2000–3999 of 4000, sent as 20 chunks of 100
    // bytes.
    testsupport::Script rest{Step::send("HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 2000-3999/4000\r\n"
                                        "Content-Length: 2000\r\n\r\n")};
    for (int i = 0; i < 20; ++i) {
        rest.push_back(Step::send(QByteArray(100, 'x')));
        rest.push_back(Step::pause(100));
    }
    ScriptedServer server({rest});
    {
        // The PartFile is closed at the end of this block, so the leftover half is on disk and
        // closed before the download starts. Its record carries the link, a tag and the figures
        // 4000 and 2000, which match the Content-Range total and the bytes written.
        downloads::PartFile left(dir.filePath("video.flv"));
        ASSERT_TRUE(left.open(nullptr));
        left.file().write(QByteArray(2000, 'x'));
        left.file().flush();
        left.remember({server.url("/clip.flv"), "\"v1\"", 4000, 2000});
    }
    // The 2000 leftover bytes are already 50% of 4000, so the bar can reach 50 before any new byte
    // is counted.
    auto window = start(server.url("/clip.flv"));
    // The figures are drawn once a second, as while any download runs.
    EXPECT_TRUE(waitUntil([&] { return testsupport::child<QProgressBar>(window, "PB")->value() >= 50; }, 5000))
        << "the bar counts what was there";
    testsupport::saveScreenshot(testsupport::grabScreen(), "download-resumed");
    // Text2 shows the server's reply; a 206 status shows that a range was requested and served.
    EXPECT_TRUE(testsupport::child<QPlainTextEdit>(window, "Text2")->toPlainText().startsWith("HTTP/1.0 206"))
        << "the server was asked for the rest";
    ASSERT_TRUE(waitUntil([&] { return window->client().finished(); }, 10000));
    // 2000 bytes left on disk plus 2000 bytes sent make the whole 4000.
    EXPECT_EQ(QFileInfo(dir.filePath("video.flv")).size(), 4000);
    window->close();
}

// The Save dialog of a download: wide enough to read its columns, centred
// over the download window, on the screen.
TEST_F(DownloadDesktop, SaveDialogIsReadableAndOverItsWindow)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    // With the answerer cleared, start() opens the real QFileDialog; the check right after start()
    // expects the timer to have found and measured it by then.
    desktop::FileDialogs::setAnswerer({}); // the real dialog
    QPointer<QFileDialog> dialog;
    QRect owner, shown;
    QTimer look;
    look.setInterval(100);
    // Polls every 100 ms for a visible QFileDialog and stops once it finds one, so the dialog is
    // measured only once.
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialog = d;
        if (!dialog)
            return;
        look.stop();
        // Placed by the window manager, which on a busy machine may move it
        // more than once: its place is read once it has stayed put.
        waitUntil([] { return false; }, 700);
        // Reads the frame up to 10 times, 300 ms apart, and stops at the first read that matches
        // the previous one.
        for (int look = 0; look < 10; ++look) {
            const QRect before = dialog->frameGeometry();
            waitUntil([] { return false; }, 300);
            if (dialog->frameGeometry() == before)
                break;
        }
        // The dialog's parent's top-level window is the download window, and the dialog's centre
        // is compared with its centre.
        owner = dialog->parentWidget()->window()->frameGeometry();
        shown = dialog->frameGeometry();
        testsupport::saveScreenshot(testsupport::grabScreen(), "download-save-dialog");
        // Rejecting closes the dialog as if the user had cancelled.
        dialog->reject();
    });
    look.start();
    auto window = start("http://127.0.0.1:9/some/video.flv");
    ASSERT_FALSE(shown.isEmpty()) << "the Save dialog showed";
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GE(shown.width(), 700) << "its columns can be read";
    EXPECT_TRUE(work.contains(shown)) << testing::PrintToString(shown) << " on " << testing::PrintToString(work);
    // The centres may differ by at most 40 px, measured as |dx| + |dy|.
    EXPECT_LE((shown.center() - owner.center()).manhattanLength(), 40)
        << "over its window: " << testing::PrintToString(shown) << " over " << testing::PrintToString(owner);
}

// Serves one second of WAV sound under an .mp3 name and checks that Quick Play hides the picture
// and shows its note drawn on the screen.
TEST(QuickPlayDesktop, SoundWithoutPictureShowsItsNote)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    // A second of sound as WAV, served as an MP3 link.
    QByteArray samples(8000, '\x80');
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<char>(128 + ((i / 9) % 2 ? 60 : -60));
    // Writes v as n little-endian bytes; for example, le(16, 4) gives the bytes 16, 0, 0, 0.
    auto le = [](quint32 v, int n) {
        QByteArray b;
        for (int i = 0; i < n; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return b;
    };
    // A standard WAV header: the RIFF size is 36 plus the 8000 data bytes, followed by a 16-byte
    // fmt chunk (PCM, one channel, 8000 Hz, 8000 bytes/s, block align 1, 8 bits) and the data
    // chunk.
    const QByteArray wav = "RIFF" + le(36 + 8000, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4)
                           + le(8000, 4) + le(1, 2) + le(8, 2) + "data" + le(8000, 4) + samples;
    ScriptedServer server(
        {{Step::send("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(wav.size()) + "\r\n\r\n" + wav)}});
    config::OwnConnections &own = testsupport::ownConnections();
    // The player link carries the server's URL in its file= parameter.
    QuickPlayWindow *player =
        QuickPlayWindow::open(own, "http://update.invalid/player/flvplayer.swf?file=" + server.url("/song.mp3"));
    // Picture1 being hidden is taken as the sign that the player found no picture in the stream.
    ASSERT_TRUE(waitUntil([&] { return testsupport::child<QFrame>(player, "Picture1")->isHidden(); }, 10000));
    pause(500);
    const QImage screen = testsupport::grabScreen();
    testsupport::saveScreenshot(screen, "quickplay-mp3");
    EXPECT_FALSE(testsupport::child<player::EmbeddedPlayer>(player, "WebBrowser1")->note()->isHidden());
    const QRect note =
        testsupport::screenRect(testsupport::child<player::EmbeddedPlayer>(player, "WebBrowser1")->note());
    // The note's screen area is compared with black and with the note's text colour; its share
    // against black must be above 0.9, and its share against the text colour above 0.002.
    EXPECT_GT(testsupport::drawnShare(screen, note, QColor(0, 0, 0)), 0.9) << "not a black area";
    EXPECT_GT(testsupport::drawnShare(screen, note, QColor(0x2b, 0x30, 0x38)), 0.002) << "the note's text is drawn";
    player->close();
}

} // namespace
