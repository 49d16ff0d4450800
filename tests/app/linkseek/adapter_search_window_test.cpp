// linkseek's window offscreen, scanning this machine's adapters for real,
// with a loopback server as the search host and its boxes answered by the
// test.
#include "capture/pktwell_loader.h"
#include "config/setting_keys.h"
#include "controls/button.h"
#include "desktop/message_box.h"
#include "linkseek/adapter_search_window.h"
#include "support/capture_files.h"
#include "support/controls.h"
#include "support/loopback_adapter.h"
#include "support/plain_labels.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/scripted_server.h"
#include "support/wait.h"
#include "support/without_rights.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <unistd.h>

namespace {

using linkseek::AdapterSearchWindow;
using testsupport::waitUntil;

TEST(LinkseekTraffic, GetHttpOrHtmlInTheFramesText)
{
    // Each row pairs a byte string with the expected verdict, and `why` is printed when the row
    // fails; `bytes` is a std::string so it can hold zero bytes, which is why the "G\0ET" row
    // passes its length 4 (without it the string would stop after "G").
    struct {
        const char *why;
        std::string bytes;
        bool web;
    } cases[] = {
        {"a request", "GET / HTTP/1.1", true},
        {"HTML alone", "<HTML><BODY>", true},
        {"HTTP alone", "HTTP/1.0 200", true},
        {"lower case only", "get /index.html http/1.1 <html>", false},
        {"zero bytes inside the word", std::string("G\0ET", 4), true},
        {"C0 80 ends the text first", "xx\xC0\x80 HTML", false},
        {"nothing", "\x01\x02 binary", false},
    };
    // The rows fix the rules: only upper-case GET, HTTP or HTML count, zero bytes inside a word do
    // not break it, and the C0 80 pair cuts the text off before the HTML that follows it.
    for (const auto &c : cases)
        EXPECT_EQ(linkseek::looksLikeWebTraffic(testsupport::Bytes(c.bytes.begin(), c.bytes.end())), c.web) << c.why;
}

TEST(LinkseekTimeout, LeadingNumberOfSeconds)
{
    // The leading number is read as seconds and turned into milliseconds: "2.5" gives 2500 and
    // "3x" gives 3000. Text, empty strings and negatives give 0, "70" is not capped, and "99999"
    // is held at 3600000, one hour.
    const std::pair<const char *, int> cases[] = {
        {"10", 10000}, {"2.5", 2500}, {"0", 0},      {"abc", 0},         {"", 0},
        {"-3", 0},     {"3x", 3000},  {"70", 70000}, {"99999", 3600000},
    };
    for (const auto &[text, ms] : cases)
        EXPECT_EQ(AdapterSearchWindow::timeoutMs(text), ms) << text;
}

// Each test gets a window whose message boxes are answered here, a loopback search host that
// answers "ok", and a record of every box shown.
class Linkseek : public testing::Test {
protected:
    void SetUp() override
    {
        // Each box is recorded. An "Adapter Found !" question notes the adapter Label2 shows at
        // that moment and is answered Yes only when that name equals `accept`; every other box
        // gets Ok. The lambda reads `window`, so boxes must only appear once `make` has built it.
        desktop::MessageBox::setAnswerer([this](const desktop::MessageBox::Request &r) {
            boxes.push_back(r);
            if (r.title == "Adapter Found !") {
                asked << testsupport::child<QLabel>(window, "Label2")->text();
                return testsupport::child<QLabel>(window, "Label2")->text() == accept ? desktop::MessageBox::Answer::Yes
                                                                                      : desktop::MessageBox::Answer::No;
            }
            return desktop::MessageBox::Answer::Ok;
        });
        // The search requests the scan sends go to the scripted server, so the test sees them in
        // `search.requests`.
        config.searchHost = "127.0.0.1:" + QString::number(search.port());
    }
    void TearDown() override
    {
        // The window is closed and its `closed` signal awaited so a running scan has ended before
        // the answerer it calls is taken away.
        if (window) {
            window->close();
            waitUntil([&] { return closed; }, 5000);
        }
        // The answerer captures this fixture, which is about to be destroyed, so it is replaced by
        // an empty one.
        desktop::MessageBox::setAnswerer({});
    }

    // The window is kept in `window` so TearDown closes it, and its `closed` signal sets the flag
    // that the tests and TearDown wait on.
    AdapterSearchWindow &make(capture::Pktwell &library)
    {
        window = std::make_unique<AdapterSearchWindow>(library, config);
        QObject::connect(window.get(), &AdapterSearchWindow::closed, [this] { closed = true; });
        return *window;
    }

    // Gives the titles of the boxes in the order they were shown.
    QStringList titles() const
    {
        QStringList t;
        for (const auto &b : boxes)
            t << b.title;
        return t;
    }

    // One scripted answer, whose Content-Length of 2 matches the "ok" body.
    testsupport::ScriptedServer search{{{testsupport::Step::send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}}};
    config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    capture::Pktwell library;
    std::unique_ptr<AdapterSearchWindow> window;
    std::vector<desktop::MessageBox::Request> boxes;
    QStringList asked;
    // The adapter whose question is answered Yes; an empty string declines every adapter.
    QString accept = "lo";
    bool closed = false;
};

TEST_F(Linkseek, WindowTexts)
{
    AdapterSearchWindow &w = make(library);
    EXPECT_EQ(w.windowTitle(), "Autodetect Network [Beta]");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label1")->text(), "Current Network : ");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label2")->text(), "<Not Started>");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label3")->text(), "Network Timeout : ");
    EXPECT_EQ(testsupport::child<QLineEdit>(w, "Text1")->text(), "10");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label4")->text(), "Seconds");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label5")->text(), "Status : ");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), "<Not Started>");
    EXPECT_EQ(testsupport::child<controls::Button>(w, "Button1")->text(), "Start");
    EXPECT_EQ(testsupport::child<controls::Button>(w, "Button3")->text(), "Close");
    // Before Start, the timer is idle and both captions read "<Not Started>".
    EXPECT_FALSE(testsupport::child<QTimer>(w, "Timer1")->isActive());
    EXPECT_EQ(testsupport::labelsNotPlain(w), "") << "adapter names are shown as they are";
}

// Every network adapter before lo is tried with a request of its own and a
// time of its own (declined where it sees traffic), pseudo-devices such as
// "any" not at all; lo sees the search request, the question names it, it is
// accepted, stored 1-based and by name, and the program ends.
TEST_F(Linkseek, ScanFindsTheLoopbackAdapterAndStoresIt)
{
    // A separate library instance finds lo's 0-based index, so the window's own library is left
    // untouched.
    capture::Pktwell probe;
    const int lo = testsupport::loopbackAdapter(probe);
    ASSERT_GE(lo, 0);
    AdapterSearchWindow &w = make(library);
    QStringList listened;
    // What the window says it listens on, as a user would read it.
    QTimer sampler;
    // Every 5 ms the current Label2 caption is appended when it differs from the last one kept,
    // which gives the sequence of adapters the window showed.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (listened.isEmpty() || listened.last() != testsupport::child<QLabel>(w, "Label2")->text())
            listened << testsupport::child<QLabel>(w, "Label2")->text();
    });
    sampler.start(5);
    // Time enough for lo to see the search request on a loaded machine (a
    // sanitizer build, tests beside it); each adapter before it waits as long.
    testsupport::child<QLineEdit>(w, "Text1")->setText("3");
    testsupport::child<controls::Button>(w, "Button1")->click();
    // Start stays disabled while the scan runs.
    EXPECT_FALSE(testsupport::child<controls::Button>(w, "Button1")->isEnabled()) << "no second scan meanwhile";
    // On a timeout, the failure message shows the adapter and status the window was stuck on.
    ASSERT_TRUE(waitUntil([&] { return closed; }, 60000))
        << testsupport::child<QLabel>(w, "Label2")->text().toStdString() << ": "
        << testsupport::child<QLabel>(w, "Label6")->text().toStdString();
    // The index is stored 1-based: if lo is at index 2, the setting reads "3".
    EXPECT_EQ(config::ReadSetting(config::SettingKey::DefaultAdapter), QString::number(lo + 1));
    EXPECT_EQ(config::ReadSetting(config::SettingKey::DefaultAdapterName), "lo");
    for (const QString &caption : listened + asked)
        EXPECT_FALSE(caption.contains("pseudo-device", Qt::CaseInsensitive)) << caption.toStdString();
    // Searched from the back because adapters declined earlier may have raised the same question.
    const auto question = std::find_if(boxes.rbegin(), boxes.rend(), [](const desktop::MessageBox::Request &r) {
        return r.title == "Adapter Found !";
    });
    ASSERT_NE(question, boxes.rend());
    EXPECT_TRUE(question->text.endsWith("\n\nAdapter: lo")) << question->text.toStdString();
    // The scan opens with the Welcome box and ends with the Saved box.
    EXPECT_EQ(titles().first(), "Welcome");
    EXPECT_EQ(boxes.front().text, "Please Close Clipsnare if running...");
    EXPECT_EQ(titles().last(), "Saved");
    EXPECT_EQ(boxes.back().text, "Setting Saved Now Restart Clipsnare...");
    EXPECT_EQ(asked.last(), "lo");
    ASSERT_FALSE(search.requests.isEmpty()) << "one request per adapter listened to";
    QSet<QByteArray> distinct;
    for (const QByteArray &r : search.requests) {
        EXPECT_TRUE(r.startsWith("GET /search?q=123&kk=0.")) << r.toStdString();
        // Only the request line is compared. A set as large as the request list means no request
        // line was sent twice.
        distinct.insert(r.left(r.indexOf('\n')));
    }
    EXPECT_EQ(distinct.size(), search.requests.size()) << "a fresh request each time";
}

TEST_F(Linkseek, ClosingWhileListeningEndsAtOnce)
{
    // With every adapter declined, the scan would go on listening.
    accept.clear(); // decline every adapter
    AdapterSearchWindow &w = make(library);
    testsupport::child<QLineEdit>(w, "Text1")->setText("0"); // no time-out: listen until traffic comes
    testsupport::child<controls::Button>(w, "Button1")->click();
    ASSERT_TRUE(
        waitUntil([&] { return testsupport::child<QLabel>(w, "Label6")->text().startsWith("Listening - "); }, 20000));
    EXPECT_TRUE(testsupport::child<QLabel>(w, "Label6")->text().endsWith(" M/S..."));
    // With no time-out, listening never ends by itself, so a close under one second shows that the
    // listen is cut short.
    QElapsedTimer clock;
    clock.start();
    w.close();
    ASSERT_TRUE(waitUntil([&] { return closed; }, 5000));
    EXPECT_LT(clock.elapsed(), 1000);
    // After the close, the listener reports itself idle and the library refuses to select an
    // adapter.
    EXPECT_TRUE(w.listener().ScanIdle);
    EXPECT_EQ(library.setCurrentAdapter(0), -1) << "the library was terminated";
}

// Without capture rights no adapter opens: the scan says so, and how to fix
// it, instead of a silent "complete".
TEST_F(Linkseek, NoCaptureRightsSaySoAndHowToFixIt)
{
    // Root is needed so the test can give its rights up and take them back.
    CLIPSNARE_REQUIRE(testsupport::Tool::Root);
    AdapterSearchWindow &w = make(library);
    testsupport::child<QLineEdit>(w, "Text1")->setText("5");
    // The library is loaded while the process still has the rights to read it.
    ASSERT_GE(library.init(), 0) << "the library is loaded while it can be read";
    testsupport::WithoutRights nobody;
    ASSERT_TRUE(nobody.dropped());
    testsupport::child<controls::Button>(w, "Button1")->click();
    // The result is kept and rights are restored before any assertion, so a failed wait never
    // leaves the process without rights.
    const bool ended = waitUntil([&] { return !w.isScanning(); }, 20000);
    nobody.restore();
    ASSERT_TRUE(ended);
    // Exactly two boxes: the welcome and the failure report.
    ASSERT_EQ(titles(), (QStringList{"Welcome", "Autodetect Network"}));
    EXPECT_TRUE(boxes[1].text.startsWith("No adapter could be opened for capture: Failed to open Device"))
        << boxes[1].text.toStdString();
    EXPECT_TRUE(boxes[1].text.contains("sudo setcap cap_net_raw+eip")) << boxes[1].text.toStdString();
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), "No Adapter Could Be Opened...");
    EXPECT_TRUE(testsupport::child<controls::Button>(w, "Button1")->isEnabled());
}

// A scan that finds web traffic nowhere says after its text why, when its
// own request could not reach the search host (the machine is offline);
// where the host answered, the designed text stands alone.
TEST_F(Linkseek, AScanThatFindsNothingSaysWhyWhenTheSearchHostCannotBeReached)
{
    // The server is given a free port by the system and closed at once, so connecting to that port
    // is refused.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const QString refused = "127.0.0.1:" + QString::number(gone.serverPort());
    gone.close();
    struct Case {
        QString searchHost;
        QString status;
    } cases[] = {
        {refused, "Network Scan Complete... (" + refused + " could not be reached: Connection refused)"},
        {config.searchHost, "Network Scan Complete..."},
    };
    // With every adapter declined, each scan runs to its end and shows its closing status.
    accept.clear(); // decline every adapter
    for (const Case &c : cases) {
        config.searchHost = c.searchHost;
        AdapterSearchWindow &w = make(library);
        // One second per adapter keeps each full scan short.
        testsupport::child<QLineEdit>(w, "Text1")->setText("1");
        testsupport::child<controls::Button>(w, "Button1")->click();
        ASSERT_TRUE(waitUntil([&] { return !w.isScanning(); }, 60000));
        EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), c.status);
        w.close();
        ASSERT_TRUE(waitUntil([&] { return closed; }, 5000));
        // The flag and the window are reset so the next case's window starts fresh and its close
        // is awaited on its own.
        closed = false;
        window.reset();
    }
}

TEST_F(Linkseek, MissingCaptureLibraryIsSaid)
{
    // Loading from a path that does not exist fails.
    capture::Pktwell missing("/nonexistent/libpktwell.so");
    AdapterSearchWindow &w = make(missing);
    testsupport::child<controls::Button>(w, "Button1")->click();
    // There is no wait here: the load failure is reported within the click itself.
    ASSERT_EQ(titles(), (QStringList{"Welcome", "Autodetect Network"}));
    EXPECT_TRUE(boxes[1].text.startsWith("The capture library cannot be loaded: ")) << boxes[1].text.toStdString();
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), "Network Scan Stopped...");
    EXPECT_FALSE(w.isScanning());
    window.reset(); // before the library it uses goes
}

} // namespace
