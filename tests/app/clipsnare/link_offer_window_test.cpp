// The found-link window, offscreen, with loopback servers and answered seams.
#include "clipsnare/download_window.h"
#include "clipsnare/link_offer_window.h"
#include "clipsnare/offer_window_registry.h"
#include "clipsnare/quick_play_window.h"
#include "controls/button.h"
#include "desktop/file_dialogs.h"
#include "desktop/message_box.h"
#include "desktop/shell.h"
#include "desktop/twips.h"
#include "player/embedded_player.h"
#include "support/controls.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/scripted_server.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace clipsnare;
using testsupport::ScriptedServer;
using testsupport::Step;

// Starts from the built-in deployment settings and overrides two of them. Later checks read both
// back: PlayAddsPlayFlvOnlyWhereTheRuleSays expects the update host in the player address, and
// expects a host containing "tubesite" to get no play.flv.
config::DeploymentConfig testConfig()
{
    config::DeploymentConfig c = config::DeploymentConfig::builtIn();
    c.updateHost = "update.invalid";
    c.youtubeSiteName = "tubesite";
    return c;
}

// Fixture that swaps the message box, file dialog and shell-open seams for answerers, so no real
// dialog or browser appears. It owns a registry of found-link windows built on a shared list of
// download windows.
class FoundLinkWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // Every box is recorded in boxes and answered Ok at once. Tests then read what would have
        // been shown, such as the cancel message after a download.
        desktop::MessageBox::setAnswerer([this](const desktop::MessageBox::Request &r) {
            boxes.push_back(r);
            return desktop::MessageBox::Answer::Ok;
        });
        // The empty path answers every Save dialog. DownloadHandsOverToANewDownloadWindow then
        // expects the box "Error: Save Cancelled By User !".
        desktop::FileDialogs::setAnswerer([](const desktop::FileDialogs::Settings &) { return QString(); });
        // Addresses sent to the desktop are collected in opened and reported as opened.
        desktop::Shell::setOpenHandler([this](const QString &a) {
            opened << a;
            return true;
        });
    }
    void TearDown() override
    {
        // Empty answerers are set back here. Otherwise a later test would call into lambdas that
        // capture this fixture after it is gone.
        desktop::MessageBox::setAnswerer({});
        desktop::FileDialogs::setAnswerer({});
        desktop::Shell::setOpenHandler({});
        // The Quick Play window is not owned by the found-link windows, so it is closed here and
        // waited for. The check fails if it is still there after two seconds.
        if (QuickPlayWindow::current())
            QuickPlayWindow::current()->close();
        EXPECT_TRUE(QTest::qWaitFor([] { return QuickPlayWindow::current() == nullptr; }, 2000));
    }

    // A window as the monitor hands it over.
    QPointer<LinkOfferWindow> offer(const QString &link, bool mp3 = false, std::optional<QByteArray> replay = {})
    {
        // Every offer made here has the same label, the value 255 and no replay.
        // HandOverFillsTheWindow expects the sitename label of such a window in red.
        monitor::LinkOffer o{"Forced Mode !", link.toStdString(), 255, mp3, std::nullopt};
        if (replay)
            o.replay = replay->toStdString();
        // open() may queue the link instead of showing it, as the flood test shows. The last
        // window is the new one only while the registry has room.
        registry.open(o);
        return registry.windows().last();
    }

    // Members are built in declaration order: own first, then downloads from it, then the registry
    // from both. The order must stay as it is.
    config::OwnConnections &own = testsupport::ownConnections();
    DownloadWindows downloads{own};
    OfferWindowRegistry registry{downloads, own, testConfig()};
    // Each request handed to the message box answerer, oldest first.
    std::vector<desktop::MessageBox::Request> boxes;
    // Each address passed to the shell open handler, in call order.
    QStringList opened;
};

// placement() puts the window in the bottom-right corner of the work area, one ten-twip margin m
// in from both edges.
TEST(Form1Static, PlacementAboveABottomTaskbar)
{
    const QSize w(215, 103);
    const int m = desktop::twipsToPixels(10);
    // On a 1920x1080 screen whose work area ends 40 pixels above the bottom: x = 1920 − 215 − m, y
    // = 1080 − 103 − 40 − m.
    EXPECT_EQ(LinkOfferWindow::placement({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, w),
              QPoint(1920 - 215 - m, 1080 - 103 - 40 - m));
    // QRect takes x, y, width, height, so this work area runs from y 40 down to 1080. Its bottom
    // is the screen's, and y = 1080 − 103 − m.
    EXPECT_EQ(LinkOfferWindow::placement({0, 0, 1920, 1080}, {0, 40, 1920, 1040}, w),
              QPoint(1920 - 215 - m, 1080 - 103 - m))
        << "a taskbar at the top: the window sits at the bottom";
    // With no taskbar, the work area is the whole screen.
    EXPECT_EQ(LinkOfferWindow::placement({0, 0, 800, 600}, {0, 0, 800, 600}, w), QPoint(800 - 215 - m, 600 - 103 - m));
}

// sizeText divides by 1024, keeps at most three decimals and drops trailing zeros: 1536000 gives
// 1500, 1234567 gives 1205.6318… which shows as 1205.632, and 512 gives 0.5. The exact halves
// 0.0625 and 0.1875 give 0.062 and 0.188, so ties go to the even digit.
TEST(Form1Static, SizeText)
{
    struct {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {1536000, "1500KB"}, {1234567, "1205.632KB"}, {0, "0KB"}, {512, "0.5KB"}, {64, "0.062KB"}, {192, "0.188KB"},
    };
    for (auto c : cases)
        EXPECT_EQ(LinkOfferWindow::sizeText(c.bytes), c.text) << c.bytes;
}

TEST_F(FoundLinkWindow, HandOverFillsTheWindow)
{
    // The replay text and the mp3 flag from the monitor are kept on the window unchanged.
    QPointer<LinkOfferWindow> w = offer("http://127.0.0.1:9/a.flv", true, "GET /a.flv HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(w);
    EXPECT_EQ(registry.windows().size(), 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "FLV Link Found");
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "sitename")->text(), "Forced Mode !");
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "sitename")->palette().color(QPalette::WindowText),
              QColor(255, 0, 0));
    EXPECT_EQ(w->link(), "http://127.0.0.1:9/a.flv");
    EXPECT_EQ(w->offer().replay, "GET /a.flv HTTP/1.1\r\n\r\n");
    EXPECT_EQ(w->offer().mp3, true);
    // Before any probe answer the countdown shows 10, Play is disabled and Timer2 runs. Later
    // tests shorten Timer2 to make the probe start sooner.
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), "10");
    EXPECT_FALSE(testsupport::child<controls::Button>(w, "Button1")->isEnabled());
    EXPECT_TRUE(testsupport::child<QTimer>(w, "Timer2")->isActive());
    // isOpen compares links exactly, so a change of case makes another link.
    EXPECT_TRUE(registry.isOpen("http://127.0.0.1:9/a.flv"));
    EXPECT_FALSE(registry.isOpen("http://127.0.0.1:9/A.flv"));
    // A closed link no longer counts as open, yet its window stays in windows(), so positions in
    // that list do not shift.
    w->close();
    EXPECT_FALSE(registry.isOpen("http://127.0.0.1:9/a.flv")) << "a closed window no longer counts";
    EXPECT_EQ(registry.windows().size(), 1) << "but stays in the list";
}

// Links of one label are told apart by their file names; the size line is
// whole while it waits.
TEST_F(FoundLinkWindow, EachWindowNamesItsFile)
{
    QStringList names;
    for (int i = 0; i < OfferWindowRegistry::kMostOpen; ++i) {
        // The expected list below has six names, so this loop relies on kMostOpen being six. Each
        // name is the last path part without the query.
        QPointer<LinkOfferWindow> w = offer(QStringLiteral("http://127.0.0.1:9/videos/part%1.flv?session=x").arg(i));
        names << testsupport::child<controls::ElidedLabel>(w, "fileName")->text();
        EXPECT_FALSE(testsupport::child<controls::ElidedLabel>(w, "Label5")->isElided())
            << "\"<Connecting...>\" is shown whole";
        EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "Label5")->text(), "<Connecting...>");
    }
    EXPECT_EQ(names, (QStringList{"part0.flv", "part1.flv", "part2.flv", "part3.flv", "part4.flv", "part5.flv"}));
    for (const auto &w : registry.windows())
        w->close();
    // The short waits let pending close and layout events run before the next window opens and
    // before elision is checked.
    QTest::qWait(20);
    // An 84-character file name is wider than the label, so it is cut, and the tooltip holds the
    // whole name.
    QPointer<LinkOfferWindow> long_ = offer("http://127.0.0.1:9/" + QString(80, 'n') + ".flv");
    QTest::qWait(20);
    EXPECT_TRUE(testsupport::child<controls::ElidedLabel>(long_, "fileName")->isElided());
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(long_, "fileName")->toolTip(), QString(80, 'n') + ".flv");
    long_->close();
}

// Each case gets a fresh scripted server that sends only headers and then stalls, so the size must
// come from Content-Length alone. A value that is not a number, or no header at all, shows 0KB.
TEST_F(FoundLinkWindow, ProbeShowsTheSizeFromALoopbackServer)
{
    struct {
        QByteArray header;
        const char *text;
    } cases[] = {
        {"Content-Length: 1536000\r\n", "1500KB"},
        {"Content-Length: 1234567\r\n", "1205.632KB"},
        {"Content-Length: abc\r\n", "0KB"},
        {"", "0KB"},
    };
    for (const auto &c : cases) {
        ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\n" + c.header + "\r\n"), Step::stall()}});
        const QString link = QString::fromLatin1(server.url("/v.flv"));
        QPointer<LinkOfferWindow> w = offer(link);
        // Shortening Timer2 to 10 ms and restarting it makes the probe begin at once instead of
        // after the window's own delay.
        testsupport::child<QTimer>(w, "Timer2")->setInterval(10);
        testsupport::child<QTimer>(w, "Timer2")->start();
        // Play becomes enabled once the probe has answered; that is what this waits for.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return w && testsupport::child<controls::Button>(w, "Button1")->isEnabled(); }, 10000))
            << c.text;
        EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "Label5")->text(), c.text);
        // probedUrl() is the address the probe used, here the link itself.
        EXPECT_EQ(w->probedUrl(), link);
        EXPECT_TRUE(testsupport::child<QTimer>(w, "Timer3")->isActive()) << "the countdown runs from the probe on";
        ASSERT_EQ(server.requests.size(), 1);
        // Exactly one request per window, and it carries this fixed header line.
        EXPECT_TRUE(server.requests[0].contains("\r\nDemon: Quillbox#id52840\r\n"));
        w->close();
    }
}

TEST_F(FoundLinkWindow, ProbeThatGetsNoAnswerGivesUp)
{
    // timeoutMs is static and shared by every probe, so it is lowered here and set back to 10000
    // below. A server that never answers makes the probe give up after 500 ms, and the size then
    // reads 0KB.
    downloads::SizeProbe::timeoutMs = 500;
    ScriptedServer silent({{Step::stall()}});
    QPointer<LinkOfferWindow> w = offer(QString::fromLatin1(silent.url("/v.flv")));
    testsupport::child<QTimer>(w, "Timer2")->setInterval(10);
    testsupport::child<QTimer>(w, "Timer2")->start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w && testsupport::child<controls::Button>(w, "Button1")->isEnabled(); }, 5000));
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "Label5")->text(), "0KB");
    downloads::SizeProbe::timeoutMs = 10000;
    w->close();
}

TEST_F(FoundLinkWindow, CountdownSlidesAwayAndCloses)
{
    // Timer2 and Timer3 are cut to 5 ms so the whole countdown runs quickly. The predicate records
    // each new Label6 value and stops once Timer4, the slide, starts.
    QPointer<LinkOfferWindow> w = offer("http://127.0.0.1:9/a.flv");
    for (QTimer *t : {testsupport::child<QTimer>(w, "Timer2"), testsupport::child<QTimer>(w, "Timer3")})
        t->setInterval(5);
    testsupport::child<QTimer>(w, "Timer2")->start();
    const int startY = w->y();
    QStringList seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (w && (seen.isEmpty() || seen.last() != testsupport::child<QLabel>(w, "Label6")->text()))
                seen << testsupport::child<QLabel>(w, "Label6")->text();
            return !w || testsupport::child<QTimer>(w, "Timer4")->isActive();
        },
        10000));
    // The last count seen before the slide begins is 0.
    EXPECT_EQ(seen.last(), "0");
    // The window moves down from its starting height. A null pointer also ends the wait, since a
    // destroyed window has already left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w || w->y() > startY; }, 2000)) << "it slides down";
    // QPointer turns null only when the window object is destroyed, so this shows closing deletes
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 20000)) << "and closes below the screen";
}

// A long site label is cut with "…" and whole in its tooltip; the countdown
// says what it counts.
TEST_F(FoundLinkWindow, LongLabelIsElidedAndTheCountdownSaysWhatItCounts)
{
    // An offer with the value 0 and no mp3 or replay; only the length of the label matters here.
    monitor::LinkOffer o{"Daily Motion Video FLV Link of a rather long name", "http://127.0.0.1:9/dm.flv", 0,
                         std::nullopt, std::nullopt};
    registry.open(o);
    QPointer<LinkOfferWindow> w = registry.windows().last();
    // The wait lets layout give the label its width before elision is checked.
    QTest::qWait(20);
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "sitename")->text(),
              "Daily Motion Video FLV Link of a rather long name");
    ASSERT_TRUE(testsupport::child<controls::ElidedLabel>(w, "sitename")->isElided());
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "sitename")->toolTip(),
              testsupport::child<controls::ElidedLabel>(w, "sitename")->text());
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label6Caption")->text(), "closes in");
    EXPECT_FALSE(testsupport::child<QLabel>(w, "Label6Caption")->isHidden());
    // Command1 is the close button; it shows a single character instead of words.
    EXPECT_EQ(testsupport::child<controls::Button>(w, "Command1")->text(), QString(QChar(0x2715)))
        << "the close box shows a glyph";
    // A click on Label3 holds the window. The caption then hides, since no count is left to read.
    QTest::mouseClick(testsupport::child<QLabel>(w, "Label3"), Qt::LeftButton);
    EXPECT_TRUE(testsupport::child<QLabel>(w, "Label6Caption")->isHidden()) << "held: no countdown left to read";
    w->close();
}

// The probe of a link that answers 404 says the file is not there, and is
// abandoned quietly.
TEST_F(FoundLinkWindow, ProbeOfAMissingFileLeavesNoWarning)
{
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture
    // anything. The list is therefore static, and it is cleared because statics keep their values
    // between runs.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { warnings << m; });
    // The server answers 404 with a 9-byte body. The window must show the status, not a size of 9
    // bytes.
    ScriptedServer server({{Step::send("HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")}});
    QPointer<LinkOfferWindow> w = offer(QString::fromLatin1(server.url("/gone.flv")));
    testsupport::child<QTimer>(w, "Timer2")->setInterval(5);
    testsupport::child<QTimer>(w, "Timer2")->start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return testsupport::child<controls::Button>(w, "Button1")->isEnabled(); }, 10000));
    // An extra 100 ms lets any late warning arrive before the previous handler is put back.
    QTest::qWait(100);
    qInstallMessageHandler(previous);
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "Label5")->text(), "Not found (HTTP 404)")
        << "not a file of 9 bytes";
    // Only messages containing "Internal problem" fail the test; other log lines are allowed.
    EXPECT_TRUE(warnings.filter("Internal problem").isEmpty()) << warnings.join('\n').toStdString();
    w->close();
}

TEST_F(FoundLinkWindow, ClicksHoldTheWindow)
{
    // Each round opens a new window, waits until its countdown runs, then clicks one of five
    // parts. Any of them stops Timer3 and hides Label6.
    for (int i = 0; i < 5; ++i) {
        QPointer<LinkOfferWindow> w = offer("http://127.0.0.1:9/hold" + QString::number(i) + ".flv");
        testsupport::child<QTimer>(w, "Timer2")->setInterval(5);
        testsupport::child<QTimer>(w, "Timer3")->setInterval(5);
        testsupport::child<QTimer>(w, "Timer2")->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::child<QTimer>(w, "Timer3")->isActive(); }, 5000));
        QWidget *target[] = {testsupport::child<controls::ElidedLabel>(w, "sitename"),
                             testsupport::child<QLabel>(w, "Label3"), testsupport::child<QLabel>(w, "Label4"),
                             testsupport::child<controls::ElidedLabel>(w, "Label5"),
                             testsupport::child<QLabel>(w, "Image1")};
        QTest::mouseClick(target[i], Qt::LeftButton);
        EXPECT_FALSE(testsupport::child<QTimer>(w, "Timer3")->isActive()) << i;
        EXPECT_TRUE(testsupport::child<QLabel>(w, "Label6")->isHidden()) << i;
        // 200 ms is many times the 5 ms timer steps, so a window still there after it was truly
        // held.
        QTest::qWait(200);
        ASSERT_TRUE(w) << "held";
        EXPECT_FALSE(testsupport::child<QTimer>(w, "Timer4")->isActive());
        // Command1 ends the hold: it starts the slide, and the window is destroyed afterwards.
        testsupport::child<controls::Button>(w, "Command1")->click();
        EXPECT_TRUE(testsupport::child<QTimer>(w, "Timer4")->isActive()) << "the close button slides it away";
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 20000));
    }
}

TEST_F(FoundLinkWindow, PlayAddsPlayFlvOnlyWhereTheRuleSays)
{
    // By these cases, Play adds play.flv only when the path does not end in .flv, the host is not
    // the configured site and the offer is not mp3. For example, ".../get?id=3" becomes
    // ".../get?id=3play.flv".
    struct {
        const char *link;
        bool mp3;
        const char *played;
    } cases[] = {
        {"http://h.example/v.flv?x=1", false, "http://h.example/v.flv?x=1"},
        {"http://h.example/get?id=3", false, "http://h.example/get?id=3play.flv"},
        {"http://cache.tubesite.example/get?id=3", false, "http://cache.tubesite.example/get?id=3"},
        {"http://h.example/song", true, "http://h.example/song"},
    };
    for (const auto &c : cases) {
        QPointer<LinkOfferWindow> w = offer(c.link, c.mp3);
        // showProbeAnswer feeds the window a probe answer directly, which enables Play without a
        // server.
        w->showProbeAnswer(0, 200);
        testsupport::child<controls::Button>(w, "Button1")->click();
        ASSERT_NE(QuickPlayWindow::current(), nullptr);
        EXPECT_EQ(w->probedUrl(), c.played);
        // The movie is the update host's player address with the played link as its file
        // parameter.
        EXPECT_EQ(testsupport::child<player::EmbeddedPlayer>(QuickPlayWindow::current(), "WebBrowser1")->movie(),
                  QString("http://update.invalid/player/flvplayer.swf?file=") + c.played);
        // The suffix from the first Play is kept, so a second click leaves probedUrl unchanged and
        // the window open.
        testsupport::child<controls::Button>(w, "Button1")->click();
        EXPECT_EQ(w->probedUrl(), c.played) << "a second Play appends nothing more";
        EXPECT_TRUE(w->isVisible()) << "the window stays";
        w->close();
    }
}

TEST_F(FoundLinkWindow, OnlyWebAddressesLeaveTheProgram)
{
    QPointer<LinkOfferWindow> web = offer("http://h.example/v.flv");
    // Label2 sends the link to the desktop through the shell seam and leaves the window open.
    testsupport::child<controls::Button>(web, "Label2")->click();
    EXPECT_EQ(opened, QStringList{"http://h.example/v.flv"});
    EXPECT_TRUE(web->isVisible());
    web->close();

    // A file: link with an http address only in its query must be refused by both External
    // Download and Play. Each refusal shows one box, hence two boxes.
    QPointer<LinkOfferWindow> shaped = offer("file:///etc/passwd?http://h/v.flv");
    testsupport::child<controls::Button>(shaped, "Label2")->click();
    shaped->showProbeAnswer(0, 200);
    testsupport::child<controls::Button>(shaped, "Button1")->click();
    EXPECT_EQ(opened.size(), 1) << "nothing but http(s) goes to the desktop";
    EXPECT_EQ(QuickPlayWindow::current(), nullptr) << "nor to the player";
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].text.contains("http://"));
    shaped->close();
}

TEST_F(FoundLinkWindow, DownloadHandsOverToANewDownloadWindow)
{
    struct {
        QByteArray captured;
        bool replay;
        QByteArray handed;
    } cases[] = {
        {"GET /v.flv HTTP/1.1\r\nHost: h\r\n\r\n", true, "GET /v.flv HTTP/1.1\r\nHost: h\r\n\r\n"},
        {"", false, ""},
    };
    int count = 0;
    for (const auto &c : cases) {
        // A replay rule's offer always carries its text; an empty one replays nothing.
        QPointer<LinkOfferWindow> w = offer("http://127.0.0.1:9/v.mp3", true, c.captured);
        // Label1 starts a download. A new DownloadWindow gets the link, the mp3 flag and the
        // captured request, and the found-link window closes.
        testsupport::child<controls::Button>(w, "Label1")->click();
        // downloads.windows grows by exactly one for each click.
        ASSERT_EQ(static_cast<int>(downloads.windows.size()), ++count);
        DownloadWindow *d = downloads.windows.back().get();
        EXPECT_EQ(d->request().replay.has_value(), c.replay);
        EXPECT_EQ(d->request().replay.value_or(QByteArray()), c.handed);
        EXPECT_TRUE(d->request().mp3);
        EXPECT_EQ(testsupport::child<QLineEdit>(d, "txt_Url")->text(), "http://127.0.0.1:9/v.mp3");
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 2000)) << "the found-link window closes";
    }
    // The download window asked for a Save path right away; the fixture's empty answer produced
    // this box.
    EXPECT_EQ(boxes.back().text, "Error: Save Cancelled By User !") << "the download window asked for a file";
}

// The user takes longer in the Save dialog than the countdown and the slide
// take: the window must neither slide away under the dialog nor be used
// after it is gone.
TEST_F(FoundLinkWindow, ASlowSaveDialogKeepsTheWindowUntilItCloses)
{
    QPointer<LinkOfferWindow> w = offer("http://127.0.0.1:9/slow.flv");
    // All three timers fire each millisecond, so the countdown and the slide would finish well
    // inside the dialog's 500 ms.
    for (QTimer *t : {testsupport::child<QTimer>(w, "Timer2"), testsupport::child<QTimer>(w, "Timer3"),
                      testsupport::child<QTimer>(w, "Timer4")})
        t->setInterval(1);
    testsupport::child<QTimer>(w, "Timer2")->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::child<QTimer>(w, "Timer3")->isActive(); }, 5000));
    bool stayed = true;
    // QTest::qWait runs the event loop, so timers can fire while the dialog answer is pending. The
    // check inside shows whether they were stopped.
    desktop::FileDialogs::setAnswerer([&](const desktop::FileDialogs::Settings &) {
        // Long enough for the countdown and the slide many times over.
        QTest::qWait(500);
        stayed = !w.isNull() && w->isVisible() && !testsupport::child<QTimer>(w, "Timer3")->isActive()
                 && !testsupport::child<QTimer>(w, "Timer4")->isActive();
        return QString(); // then the user cancels
    });
    testsupport::child<controls::Button>(w, "Label1")->click();
    EXPECT_TRUE(stayed) << "held while its dialog is open";
    // Once the dialog is cancelled, the window closes within two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 2000)) << "and closed after it";
    EXPECT_EQ(boxes.back().text, "Error: Save Cancelled By User !");
}

// A box of its own holds the window too.
TEST_F(FoundLinkWindow, ItsOwnBoxHoldsTheWindow)
{
    // This link is not a web address, so External Download refuses it with a box.
    QPointer<LinkOfferWindow> w = offer("file:///etc/passwd?.flv");
    for (QTimer *t : {testsupport::child<QTimer>(w, "Timer2"), testsupport::child<QTimer>(w, "Timer3"),
                      testsupport::child<QTimer>(w, "Timer4")})
        t->setInterval(1);
    testsupport::child<QTimer>(w, "Timer2")->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::child<QTimer>(w, "Timer3")->isActive(); }, 5000));
    bool stayed = false;
    // The replacement answerer still records boxes. It runs the event loop for 300 ms, far past
    // the 1 ms countdown, before checking that the window is still shown.
    desktop::MessageBox::setAnswerer([&](const desktop::MessageBox::Request &r) {
        boxes.push_back(r);
        QTest::qWait(300);
        stayed = !w.isNull() && w->isVisible();
        return desktop::MessageBox::Answer::Ok;
    });
    testsupport::child<controls::Button>(w, "Label2")
        ->click(); // "External Download" refuses a link that is not the web's
    EXPECT_TRUE(stayed);
    ASSERT_TRUE(w);
    w->close();
}

// A flood of forged links: a few windows at once, the rest wait in a bounded
// queue (the oldest waiting one goes when it is full) and open oldest first
// as windows close. A waiting link counts as open.
TEST_F(FoundLinkWindow, AFloodOfLinksOpensAFewWindowsAndQueuesTheRest)
{
    std::vector<int> waitingSeen;
    // Records each waiting count the registry reports, in order.
    QObject::connect(&registry, &OfferWindowRegistry::waitingChanged, [&](int n) { waitingSeen.push_back(n); });
    auto link = [](int i) { return "http://127.0.0.1:9/burst" + std::to_string(i) + ".flv"; };
    // 300 offers arrive at once. isOpen is checked first, so a link already shown or waiting is
    // never offered again.
    for (int i = 0; i < 300; ++i) {
        if (!registry.isOpen(link(i)))
            registry.open(monitor::LinkOffer{"Forced Mode !", link(i), 255, false, std::nullopt});
    }
    int open = 0;
    for (const auto &w : registry.windows())
        open += w && w->isVisible();
    // Only kMostOpen windows exist and the rest wait. Once the queue holds kMostWaiting links,
    // each new link drops the oldest waiting one.
    EXPECT_EQ(open, OfferWindowRegistry::kMostOpen);
    EXPECT_EQ(registry.windows().size(), OfferWindowRegistry::kMostOpen);
    EXPECT_EQ(registry.waiting(), OfferWindowRegistry::kMostWaiting);
    ASSERT_FALSE(waitingSeen.empty());
    EXPECT_EQ(waitingSeen.back(), OfferWindowRegistry::kMostWaiting);
    // By these checks, the queue ends up holding links 200 to 299, with 200 the oldest.
    EXPECT_TRUE(registry.isOpen(link(299))) << "a waiting link is not offered twice";
    EXPECT_TRUE(registry.isOpen(link(200)));
    EXPECT_FALSE(registry.isOpen(link(199))) << "the oldest waiting links were dropped";

    // No window covers another exactly, and all stand in the work area.
    QSet<QPair<int, int>> places;
    // availableGeometry is the primary screen's area without its taskbars.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto &w : registry.windows()) {
        places.insert({w->place().x(), w->place().y()});
        EXPECT_TRUE(work.contains(QRect(w->place(), w->size()))) << "within the work area";
    }
    // One distinct place per window: each window gets its own slot.
    EXPECT_EQ(places.size(), OfferWindowRegistry::kMostOpen);
    // Slot 1 sits one window height plus a ten-twip margin above slot 0.
    EXPECT_EQ(registry.windows()[1]->place(),
              registry.windows()[0]->place() - QPoint(0, registry.windows()[0]->height() + desktop::twipsToPixels(10)))
        << "the second stands right above the first";

    // A closed window's place is taken by the oldest waiting link.
    registry.windows()[3]->close();
    // The closed window stays in the list, so the new window for the oldest waiting link makes the
    // count kMostOpen + 1. That window takes the freed slot 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry.windows().size() == OfferWindowRegistry::kMostOpen + 1; }, 2000));
    EXPECT_EQ(registry.windows().last()->link().toStdString(), link(200));
    EXPECT_EQ(registry.windows().last()->slot(), 3);
    EXPECT_EQ(registry.waiting(), OfferWindowRegistry::kMostWaiting - 1);

    // The links the limit dropped are not lost: the run's list holds all.
    ASSERT_EQ(registry.history().links().size(), 300u);
    EXPECT_EQ(registry.history().links()[0].offer.link, link(0));
    EXPECT_EQ(registry.history().links()[150].offer.link, link(150));
    // showList opens a list of the run, newest first; column 2 holds the file name.
    registry.showList();
    ASSERT_NE(registry.list(), nullptr);
    EXPECT_EQ(registry.list()->rows(), 300);
    EXPECT_EQ(testsupport::child<QTreeWidget>(registry.list(), "list")->topLevelItem(0)->text(2), "burst299.flv")
        << "newest first";
    // An offer made while the list is open adds a row at its top.
    registry.open(monitor::LinkOffer{"Forced Mode !", link(300), 255, false, std::nullopt});
    EXPECT_EQ(registry.list()->rows(), 301) << "the open list follows the run";
    EXPECT_EQ(testsupport::child<QTreeWidget>(registry.list(), "list")->topLevelItem(0)->text(2), "burst300.flv");
    registry.list()->close();
    for (const auto &w : registry.windows())
        if (w)
            w->close();
}

// Streams and media files recognised from their responses: what the window
// says of them, and what it lets the user do.
TEST_F(FoundLinkWindow, RecognisedStreamsAndFilesShowTheirKindAndLength)
{
    // One row per recognised kind. It gives the expected file name, the caption of the length
    // line, the length, whether Download and Play are enabled, and the note in Label3.
    struct Case {
        const char *what;
        monitor::LinkOffer offer;
        QString name, caption, length;
        bool download, play;
        QString note;
    };
    // Builds an offer the monitor has recognised: audio gets the m4a extension, every other kind
    // mp4.
    auto recognised = [](const char *label, const char *link, const char *kind) {
        monitor::LinkOffer o;
        o.label = label;
        o.link = link;
        o.kind = kind;
        o.extension = std::string(kind) == "audio" ? "m4a" : "mp4";
        return o;
    };
    monitor::LinkOffer hls = recognised("HLS Stream", "https://cdn.example/v/master.m3u8", "hls");
    hls.variant = "1280x720, 2000 kbit/s";
    monitor::LinkOffer live = recognised("DASH Stream", "https://cdn.example/live.mpd", "dash");
    live.live = true;
    monitor::LinkOffer drm = recognised("HLS Stream (protected: cannot be saved)", "https://cdn.example/d.m3u8", "hls");
    drm.protectedStream = true;
    // 95 seconds shows as 1:35. A protected stream disables both Download and Play.
    drm.duration = 95;
    monitor::LinkOffer audio = recognised("M4A Audio", "https://cdn.example/a/song.m4a?x=1", "audio");
    // 3,500,000 bytes ÷ 1,048,576 ≈ 3.34, which shows as 3.3 MB.
    audio.size = 3'500'000;
    // The name is the last path part with the kind's extension, followed by " · " and the variant
    // when one is given. A stream of unknown duration reads Unknown; a live one reads Live.
    const Case cases[] = {
        {"stream", hls, "master.mp4 \u00b7 1280x720, 2000 kbit/s", "Duration : ", "Unknown", true, true,
         "Please Click An Option Below,"},
        {"live", live, "live.mp4", "Duration : ", "Live", true, true, "Please Click An Option Below,"},
        {"protected", drm, "d.mp4", "Duration : ", "1:35", false, false, "Protected (DRM): cannot be saved."},
        {"file", audio, "song.m4a", "File Size : ", "3.3 MB", true, true, "Please Click An Option Below,"},
    };
    for (const Case &c : cases) {
        registry.open(c.offer);
        QPointer<LinkOfferWindow> w = registry.windows().last();
        EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "sitename")->text().toStdString(), c.offer.label)
            << c.what;
        EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "fileName")->text(), c.name) << c.what;
        EXPECT_EQ(testsupport::child<QLabel>(w, "Label4")->text(), c.caption) << c.what;
        EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "Label5")->text(), c.length) << c.what;
        EXPECT_EQ(testsupport::child<controls::Button>(w, "Label1")->isEnabled(), c.download) << c.what;
        EXPECT_EQ(testsupport::child<controls::Button>(w, "Button1")->isEnabled(), c.play)
            << c.what << ": nothing to probe first";
        EXPECT_EQ(testsupport::child<QLabel>(w, "Label3")->text(), c.note) << c.what;
        // The window neither probes nor waits for a probe: it counts down.
        EXPECT_TRUE(QTest::qWaitFor([&] { return testsupport::child<QLabel>(w, "Label6")->text() == "9"; }, 8000))
            << c.what;
        // After a second of countdown, Label5 still holds the offered length, so no probe ran over
        // it.
        EXPECT_EQ(testsupport::child<controls::ElidedLabel>(w, "Label5")->text(), c.length)
            << c.what << ": no probe overwrote it";
    }
    // News of the first stream: the variant the browser chose, and its length.
    monitor::LinkOffer news;
    // An update names an existing link, and that link's window takes the new variant and duration.
    news.link = hls.link;
    news.update = true;
    news.variant = "640x360, 800 kbit/s";
    // 3723 s is 1 h 2 min 3 s, which shows as 1:02:03.
    news.duration = 3723;
    registry.update(news);
    QPointer<LinkOfferWindow> first = registry.windows()[0];
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(first, "fileName")->text(),
              "master.mp4 \u00b7 640x360, 800 kbit/s");
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(first, "Label5")->text(), "1:02:03");

    // Play hands a stream to Quick Play as it is.
    QTest::mouseClick(testsupport::child<controls::Button>(first, "Button1"), Qt::LeftButton);
    ASSERT_NE(QuickPlayWindow::current(), nullptr);
    // A recognised stream is played at its own address.
    EXPECT_EQ(first->probedUrl(), QString::fromStdString(hls.link)) << "no play.flv for a recognised stream";
    for (const auto &w : registry.windows())
        if (w)
            w->close();
}

// Found links cost their size probes: a few at a time, whatever comes.
TEST_F(FoundLinkWindow, AFewSizeProbesAtATime)
{
    // connected never goes down, so most equals every connection accepted so far.
    int connected = 0, most = 0;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket *> held;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            held.push_back(s); // never answered
            most = std::max(most, ++connected);
        }
    });
    // With a 1500 ms timeout, no probe gives up within the first second. The count after that
    // second is therefore the number of probes running together.
    downloads::SizeProbe::timeoutMs = 1500;
    for (int i = 0; i < OfferWindowRegistry::kMostOpen; ++i) {
        QPointer<LinkOfferWindow> w =
            offer(QStringLiteral("http://127.0.0.1:%1/p%2.flv").arg(server.serverPort()).arg(i));
        testsupport::child<QTimer>(w, "Timer2")->setInterval(1);
        testsupport::child<QTimer>(w, "Timer2")->start();
    }
    QTest::qWait(1000);
    // kMostAtOnce caps the probes in flight; the others wait.
    EXPECT_EQ(most, downloads::SizeProbe::kMostAtOnce) << "the rest wait for a free probe";
    // As probes give up, the waiting ones run: every window gets its answer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each probe that times out frees a place for a waiting one, so every window
            // eventually enables Play.
            for (const auto &w : registry.windows())
                if (w && !testsupport::child<controls::Button>(w, "Button1")->isEnabled())
                    return false;
            return true;
        },
        10000));
    // At least one connection per window shows that every window's probe did run.
    EXPECT_GE(held.size(), static_cast<std::size_t>(OfferWindowRegistry::kMostOpen));
    downloads::SizeProbe::timeoutMs = 10000;
    for (const auto &w : registry.windows())
        if (w)
            w->close();
}

TEST(Form1Static, SlotsStackUpThenLeftThenRoundAgain)
{
    // Slot n stacks windows upward from the bottom-right corner, moves one column left when the
    // top is reached, and starts a shifted round once the work area is full.
    const QRect screen(0, 0, 1280, 800), work(0, 0, 1280, 768);
    const QSize w(215, 103);
    const int m = desktop::twipsToPixels(10);
    const QPoint corner = LinkOfferWindow::placement(screen, work, w, 0);
    EXPECT_EQ(LinkOfferWindow::placement(screen, work, w, 1), corner - QPoint(0, 103 + m));
    // perColumn counts how many window heights plus margins fit between the corner and the work
    // area's top, including the corner itself.
    const int perColumn = (corner.y() - work.top()) / (103 + m) + 1;
    EXPECT_EQ(LinkOfferWindow::placement(screen, work, w, perColumn), corner - QPoint(215 + m, 0)) << "the next column";
    // columns counts the same way from the corner to the work area's left edge, so slot perColumn
    // * columns opens the second round.
    const int columns = (corner.x() - work.left()) / (215 + m) + 1;
    const QPoint again = LinkOfferWindow::placement(screen, work, w, perColumn * columns);
    EXPECT_NE(again, corner) << "a new round does not cover the first window";
    EXPECT_TRUE(work.contains(QRect(again, w)));
}

} // namespace
