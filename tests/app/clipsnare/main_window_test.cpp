// The main window offscreen, with the real capture library, its boxes and
// desktop calls answered by the test, and servers on 127.0.0.1.
#include "capture/adapter_list.h"
#include "capture/capture_rights.h"
#include "capture/default_adapter.h"
#include "capture/pktwell_loader.h"
#include "clipsnare/main_window.h"
#include "clipsnare/news_window.h"
#include "clipsnare/offer_window_registry.h"
#include "config/setting_keys.h"
#include "controls/button.h"
#include "controls/tray_icon.h"
#include "desktop/message_box.h"
#include "desktop/shell.h"
#include "monitor/capture_session.h"
#include "support/answered_seams.h"
#include "support/controls.h"
#include "support/loopback.h"
#include "support/loopback_adapter.h"
#include "support/own_connections.h"
#include "support/packet_builder.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/scripted_server.h"
#include "support/wait.h"
#include "support/without_rights.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>

#include <unistd.h>

namespace {

using testsupport::ScriptedServer;
using testsupport::Step;
using testsupport::waitUntil;

// Fixture that builds the real main window over the real capture library. The `boxes` and `opened`
// lists the tests read come from the AnsweredSeams base, not from this class. Each test gets a
// fresh `config`, `library` and window. Any window still open is closed in TearDown through
// closeWindow, so a test may end with its window showing.
class MainWindow : public testing::Test, protected testsupport::AnsweredSeams {
protected:
    // Every load sends an update request at once, so each test starts with a refused host; a test
    // that wants a reply sets `config.updateHost` before calling load.
    void SetUp() override
    {
        // The update server refuses: no test waits on the network.
        config.updateHost = "localhost:1";
        // A desktop with a notification area, unless a test says otherwise.
        controls::TrayIcon::setAvailableForTests(true);
    }
    // The window is closed first, with the tray override still in force, and only then is the
    // override cleared back to the desktop's own answer.
    void TearDown() override
    {
        closeWindow();
        controls::TrayIcon::setAvailableForTests(std::nullopt);
    }

    // The closing sequence ends with the library terminated: a window
    // destroyed before that would leave the library's adapter list behind.
    void closeWindow()
    {
        // A window whose `closed` signal has already fired is not closed again. Tests that call
        // closeWindow themselves therefore leave TearDown nothing to do.
        if (window && !windowClosed)
            window->close();
        // close() returns before the closing sequence ends, as
        // ClosingWaitsForTheCaptureThenTerminates shows. The wait gives it up to 5000 ms, and the
        // reset that follows runs even if `closed` never came.
        waitUntil([&] { return !window || windowClosed; }, 5000);
        // Leaves `window` null, so a second closeWindow or a later load starts clean.
        window.reset();
    }

    // Assigning a new unique_ptr destroys any window still held. That is why tests that load more
    // than once call closeWindow between loads. The reference is returned even when load() fails,
    // so callers check `loaded` before relying on it.
    clipsnare::MainWindow &load()
    {
        // The window reads the fixture's `config` as it stands at this call. A change to
        // `config.updateHost` or `config.encryptedHosts` must therefore come before load.
        window = std::make_unique<clipsnare::MainWindow>(library, own, config);
        windowClosed = false;
        // Connected before load(), so a `closed` emitted at any point in the window's life sets
        // the flag.
        QObject::connect(window.get(), &clipsnare::MainWindow::closed, [this] { windowClosed = true; });
        // False when another copy already runs or the library cannot be loaded, as
        // SecondCopyEndsWithItsMessage and MissingCaptureLibraryEndsWithACriticalBox show.
        loaded = window->load();
        return *window;
    }

    // Returns lo's 0-based index in the adapter list, or a negative value that callers reject with
    // ASSERT_GE. The stored DefaultAdapter setting is 1-based, so tests write `lo + 1`: lo at
    // index 0 is stored as "1".
    int loopbackIndex()
    {
        // A separate Pktwell, so the fixture's `library` is first loaded by the window under test.
        capture::Pktwell probe;
        const int index = testsupport::loopbackAdapter(probe);
        // The probe unloads the library as it goes: what it holds must go first.
        probe.terminate();
        return index;
    }

    // Built-in deployment values. SetUp and individual tests overwrite single fields.
    config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    // Shared by the fixture and the window. The window's closing sequence terminates it, after
    // which setCurrentAdapter returns -1.
    capture::Pktwell library;
    std::unique_ptr<clipsnare::MainWindow> window;
    bool loaded = false;
    // Set by the window's `closed` signal; load clears it again.
    bool windowClosed = false;
    config::OwnConnections &own = testsupport::ownConnections();
};

TEST_F(MainWindow, LoadShowsTheDesignedTexts)
{
    clipsnare::MainWindow &w = load();
    // Everything below reads children that exist only after a successful load.
    ASSERT_TRUE(loaded);
    EXPECT_EQ(w.windowTitle(), "Vexlund Clipsnare 2.00 Beta");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label1")->text(), "Choose Your Internet Adapter : ");
    EXPECT_EQ(testsupport::child<controls::Button>(w, "y")->text(), "OK,Hide");
    EXPECT_EQ(testsupport::child<controls::Button>(w, "Button1")->text(), "Settings");
    EXPECT_EQ(testsupport::child<controls::Button>(w, "Button4")->text(), "Media Library");
    EXPECT_EQ(testsupport::child<controls::Button>(w, "Command2")->text(), "About Us");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label2")->text(),
              "Click Ok,Hide and browse to the page containing your video using your browser...");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label8")->text(), "ONLiNE SERVICES");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label5")->text(), "Loading Updates....");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), "Loading News....");
    EXPECT_TRUE(testsupport::child<QLabel>(w, "Label9")->text().startsWith("Checking For Update >"));
    // The tray icon is created during load, before OK,Hide, because SetUp reports a notification
    // area.
    EXPECT_TRUE(testsupport::child<controls::TrayIcon>(w, "tray")->isCreated());
    EXPECT_EQ(testsupport::child<controls::TrayIcon>(w, "tray")->tooltip(), "Vexlund Clipsnare 1.00 Running....");
    EXPECT_TRUE(testsupport::child<QAction>(w, "mnumonitor")->isChecked());
    EXPECT_TRUE(testsupport::child<QTimer>(w, "Timer1")->isActive()
                && testsupport::child<QTimer>(w, "Timer3")->isActive());
    EXPECT_FALSE(testsupport::child<QTimer>(w, "Timer9")->isActive());
    // Timers Timer1 and Timer3 already run after load, but capture does not start until okHide.
    EXPECT_TRUE(w.session()->isStopped()) << "the monitor waits for OK,Hide";
    EXPECT_GT(testsupport::child<QComboBox>(w, "Combo1")->count(), 0) << "this machine's adapters";
    // Separators are written as "-", so one comparison checks item texts, their order and where
    // the separators sit.
    QStringList items;
    for (QAction *a : testsupport::child<QMenu>(w, "mnumain")->actions())
        items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (QStringList{"Show Window", "-", "Media Library", "Found Links", "-", "Monitor MP3 Files",
                                  "Monitor FLV Files", "Forced Clipsnare", "Monitor MP4/WebM/M4A", "Monitor HLS/DASH",
                                  "-", "Enable Software", "-", "Start Browser For HTTPS Links", "-", "Quit Program"}));
}

TEST_F(MainWindow, SecondCopyEndsWithItsMessage)
{
    clipsnare::MainWindow &first = load();
    ASSERT_TRUE(loaded);
    const int adapters = testsupport::child<QComboBox>(first, "Combo1")->count();
    // A second window on the same library and connections. It lives on the stack and is destroyed
    // at the end of the test body, before TearDown closes the first window.
    clipsnare::MainWindow second(library, own, config);
    EXPECT_FALSE(second.load());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Clipsnare is already running !");
    EXPECT_EQ(boxes[0].title, "Already Running");
    EXPECT_EQ(boxes[0].icon, desktop::MessageBox::Icon::Information);
    // The same adapter count shows that the failed second load did not touch the first window's
    // combo box.
    EXPECT_EQ(testsupport::child<QComboBox>(first, "Combo1")->count(), adapters);
    EXPECT_TRUE(testsupport::child<controls::TrayIcon>(first, "tray")->isCreated()) << "the running copy is untouched";
}

TEST_F(MainWindow, MissingCaptureLibraryEndsWithACriticalBox)
{
    // A Pktwell pointed at a path that does not exist. load() must fail and report that path in
    // the single box it raises.
    capture::Pktwell missing("/nonexistent/libpktwell.so");
    clipsnare::MainWindow w(missing, own, config);
    EXPECT_FALSE(w.load());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, desktop::MessageBox::Icon::Critical);
    EXPECT_EQ(boxes[0].title, "53");
    EXPECT_TRUE(boxes[0].text.contains("/nonexistent/libpktwell.so")) << boxes[0].text.toStdString();
}

// The stored adapter opens selected: by its name when one is stored, else by
// its number; with nothing stored (or the stored adapter gone) a network
// adapter, never a pseudo-device.
TEST_F(MainWindow, StoredDefaultAdapterIsPreselected)
{
    // Each case below is expected to select either this index or the fallback network adapter.
    const int lo = loopbackIndex();
    ASSERT_GE(lo, 0);
    capture::Pktwell probe;
    const std::vector<capture::Adapter> adapters = capture::listAdapters(probe).value();
    probe.terminate();
    // Passing -1 asks for the adapter chosen when nothing usable is stored. That result is the
    // expected index for every fallback case.
    const int network = capture::preselectedAdapter(adapters, -1);
    ASSERT_GE(network, 0);
    EXPECT_EQ(adapters[static_cast<std::size_t>(network)].kind, capture::AdapterKind::Network);
    // A 1-based number that is not lo's. If lo sits at index 0 (number "1") it gives "2",
    // otherwise "1"; e.g. lo at index 3 gives "1". Paired with the name "lo", it checks that the
    // name wins over the number.
    const QString elsewhere = QString::number(lo == 0 ? 2 : 1);
    // "0" is below the 1-based range, "abc" is not a number, and "99" lies past this machine's
    // list. Each of these, and a stored name with no match ("gone0"), falls back to `network`.
    struct {
        QString number, name;
        int index;
    } cases[] = {
        {QString::number(lo + 1), "", lo},
        {"0", "", network},
        {"abc", "", network},
        {"99", "", network},
        {elsewhere, "lo", lo}, // the name wins over a moved number
        {QString::number(lo + 1), "gone0", network},
    };
    for (const auto &c : cases) {
        config::WriteSetting(config::SettingKey::DefaultAdapter, c.number);
        config::WriteSetting(config::SettingKey::DefaultAdapterName, c.name);
        clipsnare::MainWindow &w = load();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(testsupport::child<QComboBox>(w, "Combo1")->currentIndex(), c.index)
            << c.number.toStdString() << " " << c.name.toStdString();
        // The combo box is compared item by item with the probe's list, so it holds the adapters
        // in library order under their captions.
        for (int i = 0; i < testsupport::child<QComboBox>(w, "Combo1")->count(); ++i)
            EXPECT_EQ(testsupport::child<QComboBox>(w, "Combo1")->itemText(i),
                      adapters[static_cast<std::size_t>(i)].caption());
        // Closed inside the loop so the next case's load starts from no window.
        closeWindow();
    }
}

TEST_F(MainWindow, SwitchMenusFollowTheStore)
{
    // Traced from the table: "1" and "2" show checked, while "0" and "abc" show unchecked. The
    // forced item is enabled only when FLV is checked. It shows checked only when both FLV and its
    // own value are on, so {"1","0"} gives enabled but unchecked, and {"0","1"} gives disabled and
    // unchecked.
    struct {
        QString flv, force, mp3;
        bool flvCheck, forceEnabled, forceCheck, mp3Check;
    } cases[] = {
        {"", "", "", true, true, true, true},          {"1", "0", "1", true, true, false, true},
        {"0", "1", "1", false, false, false, true},    {"2", "2", "2", true, true, true, true},
        {"abc", "1", "0", false, false, false, false},
    };
    for (const auto &c : cases) {
        // An empty case value rewrites the key with what is already stored, which is "1" when
        // nothing is stored, so that case checks the defaults.
        for (auto [key, value] : {std::pair{config::SettingKey::MonitorFlv, c.flv},
                                  {config::SettingKey::UseForce, c.force},
                                  {config::SettingKey::MonitorMp3, c.mp3}})
            config::WriteSetting(key, value.isEmpty() ? config::ReadSetting(key, "1") : value);
        clipsnare::MainWindow &w = load();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(testsupport::child<QAction>(w, "mnuclipsnare")->isChecked(), c.flvCheck) << c.flv.toStdString();
        EXPECT_EQ(testsupport::child<QAction>(w, "mnuforce")->isEnabled(), c.forceEnabled) << c.flv.toStdString();
        EXPECT_EQ(testsupport::child<QAction>(w, "mnuforce")->isChecked(), c.forceCheck) << c.force.toStdString();
        EXPECT_EQ(testsupport::child<QAction>(w, "mnmp3")->isChecked(), c.mp3Check) << c.mp3.toStdString();
        closeWindow();
    }
}

// The switches for recognised media: on by default, shown and flipped as
// the store holds them.
TEST_F(MainWindow, MediaAndStreamSwitchesFollowAndToggleTheStore)
{
    // Both switches start checked on the store as this test finds it. Each trigger writes "0" or
    // "1" and moves the check mark with it.
    clipsnare::MainWindow &w = load();
    ASSERT_TRUE(loaded);
    struct Item {
        QAction *action;
        config::SettingKey key;
    };
    for (const Item &item : {Item{testsupport::child<QAction>(w, "mnumedia"), config::SettingKey::MonitorMedia},
                             Item{testsupport::child<QAction>(w, "mnustreams"), config::SettingKey::MonitorStreams}}) {
        EXPECT_TRUE(item.action->isCheckable());
        EXPECT_TRUE(item.action->isChecked()) << item.action->text().toStdString();
        item.action->trigger();
        EXPECT_EQ(config::ReadSetting(item.key), "0");
        EXPECT_FALSE(item.action->isChecked());
        item.action->trigger();
        EXPECT_EQ(config::ReadSetting(item.key), "1");
        EXPECT_TRUE(item.action->isChecked());
    }
    // The window is closed before the store changes, so the next load reads "0" at its start.
    closeWindow();
    config::WriteSetting(config::SettingKey::MonitorStreams, "0");
    clipsnare::MainWindow &again = load();
    // Only the streams switch follows the "0" just written; the media switch stays on.
    EXPECT_FALSE(testsupport::child<QAction>(again, "mnustreams")->isChecked());
    EXPECT_TRUE(testsupport::child<QAction>(again, "mnumedia")->isChecked());
    closeWindow();
}

TEST_F(MainWindow, SwitchItemsToggleWhatTheStoreHolds)
{
    // "2" is a stored value that is neither "0" nor "1". It still shows checked, and one trigger
    // writes "0".
    config::WriteSetting(config::SettingKey::MonitorMp3, "2");
    clipsnare::MainWindow &w = load();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(testsupport::child<QAction>(w, "mnmp3")->isChecked());
    testsupport::child<QAction>(w, "mnmp3")->trigger();
    EXPECT_EQ(config::ReadSetting(config::SettingKey::MonitorMp3), "0") << "2 is not 0: one click stores 0";
    EXPECT_FALSE(testsupport::child<QAction>(w, "mnmp3")->isChecked());
    testsupport::child<QAction>(w, "mnmp3")->trigger();
    EXPECT_EQ(config::ReadSetting(config::SettingKey::MonitorMp3), "1");
    EXPECT_TRUE(testsupport::child<QAction>(w, "mnmp3")->isChecked());

    // Switching FLV off disables and unchecks the forced item but leaves UseForce as stored.
    testsupport::child<QAction>(w, "mnuclipsnare")->trigger();
    EXPECT_EQ(config::ReadSetting(config::SettingKey::MonitorFlv), "0");
    EXPECT_FALSE(testsupport::child<QAction>(w, "mnuclipsnare")->isChecked());
    EXPECT_FALSE(testsupport::child<QAction>(w, "mnuforce")->isEnabled());
    EXPECT_FALSE(testsupport::child<QAction>(w, "mnuforce")->isChecked());
    EXPECT_EQ(config::ReadSetting(config::SettingKey::UseForce), "1") << "the forced switch keeps its value";
    // Switching FLV back on restores the forced item from its kept value, so it comes back enabled
    // and checked.
    testsupport::child<QAction>(w, "mnuclipsnare")->trigger();
    EXPECT_TRUE(testsupport::child<QAction>(w, "mnuforce")->isEnabled()
                && testsupport::child<QAction>(w, "mnuforce")->isChecked());

    // With FLV on again, the forced item writes its own key like the other switches.
    testsupport::child<QAction>(w, "mnuforce")->trigger();
    EXPECT_EQ(config::ReadSetting(config::SettingKey::UseForce), "0");
    EXPECT_FALSE(testsupport::child<QAction>(w, "mnuforce")->isChecked());

    testsupport::child<QAction>(w, "mnumonitor")->trigger();
    EXPECT_FALSE(testsupport::child<QAction>(w, "mnumonitor")->isChecked()) << "it only flips its own mark";
    testsupport::child<QAction>(w, "mnumonitor")->trigger();
    EXPECT_TRUE(testsupport::child<QAction>(w, "mnumonitor")->isChecked());
}

// The settings popup hides "Show Window", "Quit Program" and every separator of the shared menu
// mnumain. The tray messages show the same menu with every item.
TEST_F(MainWindow, SettingsPopupHidesSixItemsAndTheTrayShowsAll)
{
    clipsnare::MainWindow &w = load();
    ASSERT_TRUE(loaded);
    QStringList shown;
    // Visibility is read while the popup is up, through its `settingsPopupShown` signal, because
    // the hidden items come back once the popup closes.
    QObject::connect(&w, &clipsnare::MainWindow::settingsPopupShown, [&] {
        for (QAction *a : testsupport::child<QMenu>(w, "mnumain")->actions())
            if (a->isVisible())
                shown << (a->isSeparator() ? "-" : a->text());
    });
    w.openSettingsPopup();
    EXPECT_EQ(shown, (QStringList{"Media Library", "Found Links", "Monitor MP3 Files", "Monitor FLV Files",
                                  "Forced Clipsnare", "Monitor MP4/WebM/M4A", "Monitor HLS/DASH", "Enable Software",
                                  "Start Browser For HTTPS Links"}));
    // The monitor item is the menu's default action.
    EXPECT_EQ(testsupport::child<QMenu>(w, "mnumain")->defaultAction(), testsupport::child<QAction>(w, "mnumonitor"));
    testsupport::child<QMenu>(w, "mnumain")->close();
    for (QAction *a : testsupport::child<QMenu>(w, "mnumain")->actions())
        EXPECT_TRUE(a->isVisible()) << "restored once the popup closes: " << a->text().toStdString();

    // Left and right button-up messages each open the full menu. Each is given up to 2000 ms to
    // appear and is closed before the next message.
    for (int message : {controls::TrayIcon::kLeftButtonUp, controls::TrayIcon::kRightButtonUp}) {
        w.onTrayMessage(message);
        ASSERT_TRUE(waitUntil([&] { return testsupport::child<QMenu>(w, "mnumain")->isVisible(); }, 2000)) << message;
        for (QAction *a : testsupport::child<QMenu>(w, "mnumain")->actions())
            EXPECT_TRUE(a->isVisible());
        testsupport::child<QMenu>(w, "mnumain")->close();
    }
    // A button-down message opens nothing.
    w.onTrayMessage(controls::TrayIcon::kLeftButtonDown);
    EXPECT_FALSE(testsupport::child<QMenu>(w, "mnumain")->isVisible()) << "other messages are ignored";
}

// One update reply and what it should leave on the window. `label9` is compared only when
// `label9Visible` is set. An empty `newsWindow` means no news window is expected; otherwise it is
// the window's text, written with \r\n line breaks.
struct UpdateCase {
    const char *why;
    QByteArray body;
    QString label9;
    bool label9Visible;
    bool newsShown;
    QString newsWindow;
};

// The update request goes to the update host the deployment file names.
TEST_F(MainWindow, UpdateRepliesFromAServer)
{
    // Traced from the cases: "NO" shows "No New Updates Available...". The marker plus any text
    // shows that text in Text2 and hides Label9. The marker plus "[new update available]" also
    // opens a news window headed "New Update Available". A page without the marker shows "Please
    // Update Manually...". 10 MB of filler shows neither label nor news.
    const QString marker = "[header][v2.00B][news][/header]";
    const UpdateCase cases[] = {
        {"no news", "NO", "No New Updates Available...", true, false, {}},
        {"news", (marker + "Hello").toUtf8(), "", false, true, {}},
        {"a new version", (marker + "[new update available] 2.10").toUtf8(), "", false, true,
         "New Update Available\r\n================\r\n[new update available] 2.10"},
        {"a server error page", "<h1>Not Found</h1>", "Please Update Manually...", true, false, {}},
        {"10 MB of nothing", QByteArray(10 << 20, 'x'), "", false, false, {}},
    };
    for (const UpdateCase &c : cases) {
        // A single scripted reply whose Content-Length is the body's size, so the body is complete
        // when the window evaluates it.
        ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(c.body.size())
                                           + "\r\n\r\n" + c.body)}});
        config.updateHost = "127.0.0.1:" + QString::number(server.port());
        clipsnare::MainWindow &w = load();
        ASSERT_TRUE(loaded);
        // Timer3 stops once the reply has been evaluated. Up to 10 s is allowed, which covers the
        // 10 MB body.
        ASSERT_TRUE(waitUntil([&] { return !testsupport::child<QTimer>(w, "Timer3")->isActive(); }, 10000)) << c.why;
        ASSERT_EQ(server.requests.size(), 1) << c.why;
        // Only the start of the request line is fixed; what follows "vv=0." is not compared.
        EXPECT_TRUE(server.requests[0].startsWith("GET /updates.php?ver=v2.00Bvv=0.")) << c.why;
        if (c.label9Visible) {
            EXPECT_EQ(testsupport::child<QLabel>(w, "Label9")->text(), c.label9) << c.why;
        }
        EXPECT_EQ(testsupport::child<QLabel>(w, "Label9")->isVisibleTo(&w), c.label9Visible) << c.why;
        EXPECT_EQ(testsupport::child<QPlainTextEdit>(w, "Text2")->isVisibleTo(&w), c.newsShown) << c.why;
        EXPECT_EQ(!w.newsWindow().isNull(), !c.newsWindow.isEmpty()) << c.why;
        if (w.newsWindow()) {
            // The edit's plain text holds \n where the expected text is written with \r\n, so the
            // expected value is converted before comparing.
            EXPECT_EQ(testsupport::child<QPlainTextEdit>(w.newsWindow(), "Text1")->toPlainText(),
                      QString(c.newsWindow).replace("\r\n", "\n"));
            // Button1 opens the download page through the desktop seam, which records the link in
            // `opened` instead of starting a browser.
            testsupport::child<controls::Button>(w.newsWindow(), "Button1")->click();
            EXPECT_EQ(opened, QStringList{"http://www.vexlund.com/download.php?vm=v2.00B"});
            testsupport::child<controls::Button>(w.newsWindow(), "Command1")->click();
        }
        // Evaluated once: the timer stays off, the request is not repeated.
        waitUntil([] { return false; }, 1200);
        // The scripted server still holds one request after 1200 ms.
        EXPECT_EQ(server.requests.size(), 1);
        closeWindow();
    }
}

// An error page is a reply too: its text decides, as the designed markers say.
TEST_F(MainWindow, UpdateErrorPagesAreRead)
{
    // The body decides, not the status line. A 404 page without the marker reads as an unknown
    // reply, and a 500 carrying the marker is shown as news.
    const QByteArray news = "[header][v2.00B][news][/header]Maintenance tonight";
    struct {
        QByteArray status, body;
        QString label9;
        bool label9Visible, newsShown;
    } cases[] = {
        {"404 Not Found", "<h1>Not Found</h1>", "Please Update Manually...", true, false},
        {"500 Internal Server Error", news, "", false, true},
    };
    for (const auto &c : cases) {
        ScriptedServer server({{Step::send("HTTP/1.0 " + c.status + "\r\nContent-Length: "
                                           + QByteArray::number(c.body.size()) + "\r\n\r\n" + c.body)}});
        config.updateHost = "127.0.0.1:" + QString::number(server.port());
        clipsnare::MainWindow &w = load();
        ASSERT_TRUE(waitUntil([&] { return !testsupport::child<QTimer>(w, "Timer3")->isActive(); }, 10000))
            << c.status.toStdString();
        if (c.label9Visible) {
            EXPECT_EQ(testsupport::child<QLabel>(w, "Label9")->text(), c.label9) << c.status.toStdString();
        }
        EXPECT_EQ(testsupport::child<QLabel>(w, "Label9")->isVisibleTo(&w), c.label9Visible) << c.status.toStdString();
        EXPECT_EQ(testsupport::child<QPlainTextEdit>(w, "Text2")->isVisibleTo(&w), c.newsShown)
            << c.status.toStdString();
        closeWindow();
    }
}

TEST_F(MainWindow, UnreachableOrSilentUpdateServer)
{
    // The refused host set in SetUp produces "Connection Error..." within 10 s.
    clipsnare::MainWindow &refused = load();
    ASSERT_TRUE(waitUntil(
        [&] { return testsupport::child<QLabel>(refused, "Label9")->text() == "Connection Error..."; }, 10000));
    closeWindow();

    // A server that accepts and never answers. After 2.5 s the window is still waiting, its timer
    // running and its label animating. The window is left open for TearDown to close.
    ScriptedServer silent({{Step::stall()}});
    config.updateHost = "127.0.0.1:" + QString::number(silent.port());
    clipsnare::MainWindow &w = load();
    waitUntil([] { return false; }, 2500);
    EXPECT_TRUE(testsupport::child<QTimer>(w, "Timer3")->isActive()) << "still polling";
    EXPECT_TRUE(testsupport::child<QLabel>(w, "Label9")->text().startsWith("Checking For Update >"))
        << "still animating";
}

// A capture that cannot be opened (here: no capture rights) brings the
// window back and says what failed and how to fix it.
TEST_F(MainWindow, NoCaptureRightsBringTheWindowBackWithTheFix)
{
    // Needs root so that WithoutRights can take the capture rights away for the length of one
    // okHide.
    CLIPSNARE_REQUIRE(testsupport::Tool::Root);
    const int lo = loopbackIndex();
    config::WriteSetting(config::SettingKey::DefaultAdapter, QString::number(lo + 1));
    clipsnare::MainWindow &w = load();
    ASSERT_TRUE(loaded);
    w.show();
    testsupport::WithoutRights nobody;
    ASSERT_TRUE(nobody.dropped());
    // The window hides at once, before the capture's failure comes back.
    w.okHide();
    EXPECT_FALSE(w.isVisible());
    // The result is held while rights are given back, so `restore` runs before the assertion,
    // whatever the wait found.
    const bool told = waitUntil([&] { return !boxes.empty(); }, 5000);
    nobody.restore();
    ASSERT_TRUE(told);
    EXPECT_TRUE(boxes[0].text.contains("Failed to open Device")) << boxes[0].text.toStdString();
    EXPECT_TRUE(capture::isMissingRights(boxes[0].text)) << "libpcap's reason: " << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("sudo setcap cap_net_raw+eip ")) << boxes[0].text.toStdString();
    // The advice names the capture helper beside the program, which is the binary that needs the
    // capability.
    EXPECT_TRUE(boxes[0].text.contains("/clipsnare-capture")) << "the helper, not the program";
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(
        testsupport::child<controls::TrayIcon>(w, "tray")->lastBalloon().text.contains("Failed to open Device"));
    // After the failure the window is shown again, a balloon repeats the reason and the session is
    // back to stopped.
    EXPECT_TRUE(w.session()->isStopped());
}

// An adapter that cannot capture for a reason of its own (a Bluetooth
// monitor on a machine without Bluetooth): its reason, and no advice about
// rights the program already has.
TEST_F(MainWindow, AnAdapterThatCannotCaptureIsNotBlamedOnRights)
{
    // Root is required so that missing rights cannot be the reason the adapter fails.
    CLIPSNARE_REQUIRE(testsupport::Tool::Root);
    capture::Pktwell probe;
    const std::vector<capture::Adapter> adapters = capture::listAdapters(probe).value();
    probe.terminate();
    if (std::none_of(adapters.begin(), adapters.end(),
                     [](const capture::Adapter &a) { return a.name == "bluetooth-monitor"; }))
        GTEST_SKIP() << "this machine lists no Bluetooth monitor";
    // Stored by name only; the preselection rules pick it by that name.
    config::WriteSetting(config::SettingKey::DefaultAdapterName, "bluetooth-monitor");
    clipsnare::MainWindow &w = load();
    ASSERT_TRUE(loaded);
    w.show();
    ASSERT_TRUE(testsupport::child<QComboBox>(w, "Combo1")->currentText().startsWith("Bluetooth"));
    w.okHide();
    // The test skips on three outcomes: the adapter captures, it fails with "Operation not
    // permitted", or it fails in some other way. Only a "Failed to open Device" for the adapter's
    // own reason reaches the checks.
    if (!waitUntil([&] { return !boxes.empty(); }, 5000))
        GTEST_SKIP() << "this machine's Bluetooth monitor captures";
    if (boxes[0].text.contains("Operation not permitted") || !boxes[0].text.contains("Failed to open Device"))
        GTEST_SKIP() << "the monitor opened or failed otherwise here: " << boxes[0].text.toStdString();
    EXPECT_FALSE(boxes[0].text.contains("Capturing needs root")) << boxes[0].text.toStdString();
    EXPECT_FALSE(boxes[0].text.contains("setcap"));
}

// End to end: OK,Hide on the loopback adapter, a client on this machine asks
// a loopback server for an .flv file, and its found-link window opens.
TEST_F(MainWindow, OkHideMonitorsAndAFoundLinkWindowOpens)
{
    const int lo = loopbackIndex();
    ASSERT_GE(lo, 0);
    // Stored 1-based, so the combo box opens on index `lo`.
    config::WriteSetting(config::SettingKey::DefaultAdapter, QString::number(lo + 1));
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nflv")}});
    clipsnare::MainWindow &w = load();
    ASSERT_TRUE(loaded);
    w.show();
    ASSERT_EQ(testsupport::child<QComboBox>(w, "Combo1")->currentIndex(), lo);
    w.okHide();
    EXPECT_FALSE(w.isVisible());
    // okHide stores the chosen adapter by both number and name.
    EXPECT_EQ(config::ReadSetting(config::SettingKey::DefaultAdapter), QString::number(lo + 1));
    EXPECT_EQ(config::ReadSetting(config::SettingKey::DefaultAdapterName), "lo");
    ASSERT_TRUE(waitUntil([&] { return w.session()->isCapturing(); }, 5000));
    // A second okHide while capturing leaves one capture running, checked again after 300 ms.
    w.okHide(); // a second OK,Hide: one loop runs
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(w.session()->isCapturing());

    // A unique path, so only a found-link window for this request matches.
    const std::string path = "/main-" + testsupport::uniqueToken() + ".flv";
    const QString link = QString::fromStdString("http://127.0.0.1:" + std::to_string(server.port()) + path);
    auto mine = [&] {
        for (const QPointer<clipsnare::LinkOfferWindow> &f : w.foundLinks().windows())
            if (f && f->link() == link)
                return true;
        return false;
    };
    // Up to 20 requests, each given 500 ms to produce its window, about 10 s in all.
    for (int attempt = 0; attempt < 20 && !mine(); ++attempt) {
        testsupport::sendTcp(server.port(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:"
                                                + std::to_string(server.port()) + "\r\n\r\n");
        waitUntil(mine, 500);
    }
    ASSERT_TRUE(mine());
    // Found-link windows are closed here so that none outlives the main window that TearDown
    // closes.
    for (const QPointer<clipsnare::LinkOfferWindow> &f : w.foundLinks().windows())
        if (f)
            f->close();
}

// A video host reached over TLS while monitoring: one balloon per host in a
// run, none once the user has switched the notice off.
TEST_F(MainWindow, EncryptedVideoHostsAreToldOncePerRun)
{
    const int lo = loopbackIndex();
    ASSERT_GE(lo, 0);
    config::WriteSetting(config::SettingKey::DefaultAdapter, QString::number(lo + 1));
    const QString token = QString::fromStdString(testsupport::uniqueToken()).toLower();
    // The host list names only "<token>.test", yet the names "a.<token>.test" and "b.<token>.test"
    // are reported. An entry therefore covers names below it. The token is lowercased so the sent
    // names match the entry.
    config.encryptedHosts = {token + ".test"};
    testsupport::LoopbackListener server;
    clipsnare::MainWindow &w = load();
    ASSERT_TRUE(loaded);
    w.okHide();
    ASSERT_TRUE(waitUntil([&] { return w.session()->isCapturing(); }, 5000));

    // Each connection carries one TLS ClientHello naming the host. The monitor reads that name
    // from the loopback traffic, and the listener only has to accept.
    auto connectAs = [&](const QString &name) {
        const testsupport::Bytes hello = testsupport::tlsRecords(testsupport::clientHello({name.toStdString()}));
        testsupport::sendTcp(server.port(), std::string(hello.begin(), hello.end()));
    };
    auto told = [&](const QString &name) {
        return testsupport::child<controls::TrayIcon>(w, "tray")->lastBalloon().text
               == name + " is reached over an encrypted connection: its videos cannot be caught here.";
    };
    const QString first = "a." + token + ".test", second = "b." + token + ".test";
    connectAs(first);
    ASSERT_TRUE(waitUntil([&] { return told(first); }, 5000));
    EXPECT_EQ(testsupport::child<controls::TrayIcon>(w, "tray")->lastBalloon().title, "Encrypted connection");
    connectAs(second);
    ASSERT_TRUE(waitUntil([&] { return told(second); }, 5000));
    // A repeat within the run raises no balloon, so after 1 s the last balloon still names the
    // second host.
    connectAs(first); // already told in this run
    waitUntil([&] { return told(first); }, 1000);
    EXPECT_TRUE(told(second));

    // The notice switch is read during the run: the next new host raises no balloon.
    config::WriteSetting(config::SettingKey::EncryptedNotice, "0");
    const QString third = "c." + token + ".test";
    connectAs(third);
    waitUntil([&] { return told(third); }, 1000);
    EXPECT_TRUE(told(second)) << "switched off";
}

// Closing stops the capture, waits for it without blocking, and only then
// terminates the capture library.
TEST_F(MainWindow, ClosingWaitsForTheCaptureThenTerminates)
{
    const int lo = loopbackIndex();
    config::WriteSetting(config::SettingKey::DefaultAdapter, QString::number(lo + 1));
    clipsnare::MainWindow &w = load();
    ASSERT_TRUE(loaded);
    w.okHide();
    ASSERT_TRUE(waitUntil([&] { return w.session()->isCapturing(); }, 5000));
    bool stoppedBeforeClosed = false;
    QSignalSpy closed(&w, &clipsnare::MainWindow::closed);
    // Records whether the session had already stopped when `closed` fired.
    QObject::connect(&w, &clipsnare::MainWindow::closed, [&] { stoppedBeforeClosed = w.session()->isStopped(); });
    w.close();
    // No signal yet when close() returns: the capture stops first and `closed` follows from the
    // event loop.
    EXPECT_EQ(closed.count(), 0) << "the close returns at once; the capture stops first";
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }, 5000));
    EXPECT_TRUE(stoppedBeforeClosed);
    // The library answers -1 once the closing sequence has terminated it.
    EXPECT_EQ(library.setCurrentAdapter(0), -1) << "the library was terminated";
    EXPECT_FALSE(testsupport::child<controls::TrayIcon>(w, "tray")->isCreated());
}

// Without a notification area there would be no way back to a hidden
// window: "OK,Hide" minimises it instead.
TEST_F(MainWindow, WithoutANotificationAreaOkHideMinimises)
{
    // Reported as having no notification area for this test. TearDown puts the desktop's own
    // answer back.
    controls::TrayIcon::setAvailableForTests(false);
    clipsnare::MainWindow &w = load();
    ASSERT_TRUE(loaded);
    w.show();
    // "y" is the OK,Hide button; here it minimises the window instead of hiding it.
    testsupport::child<controls::Button>(w, "y")->click();
    EXPECT_TRUE(w.isVisible()) << "still reachable";
    EXPECT_TRUE(w.isMinimized());
}

TEST_F(MainWindow, QuitProgramEndsAtOnce)
{
    clipsnare::MainWindow &w = load();
    QSignalSpy quit(&w, &clipsnare::MainWindow::quitRequested);
    // mnuexit is "Quit Program". It emits `quitRequested` once, and its tray icon is gone by the
    // time the trigger returns.
    testsupport::child<QAction>(w, "mnuexit")->trigger();
    EXPECT_EQ(quit.count(), 1);
    EXPECT_FALSE(testsupport::child<controls::TrayIcon>(w, "tray")->isCreated());
}

} // namespace
