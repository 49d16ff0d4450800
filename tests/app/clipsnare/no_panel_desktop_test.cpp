// A desktop without a notification area (no panel at all): nothing may hide
// where the user cannot get it back.
#include "capture/pktwell_loader.h"
#include "clipsnare/download_window.h"
#include "clipsnare/found_links_list_window.h"
#include "clipsnare/main_window.h"
#include "clipsnare/offer_window_registry.h"
#include "controls/button.h"
#include "controls/tray_icon.h"
#include "desktop/file_dialogs.h"
#include "desktop/message_box.h"
#include "support/controls.h"
#include "support/desktop.h"
#include "support/desktop_programs.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/scripted_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

namespace {

using testsupport::waitUntil;

// True only when a desktop session exists and Qt reports no system tray, so the test below runs
// only on a panel-less desktop and is skipped everywhere else.
bool noNotificationArea()
{
    return testsupport::onDesktop() && !QSystemTrayIcon::isSystemTrayAvailable();
}

TEST(NoPanelDesktop, OkHideAndHideToTaryLeaveTheWindowsReachable)
{
    if (!noNotificationArea())
        GTEST_SKIP() << "needs a desktop without a notification area (CLIPSNARE_DESKTOP_PANEL=0)";
    // Every message box is answered Ok without being shown, so no modal box blocks the real mouse
    // clicks below; the answerer is cleared at the end.
    desktop::MessageBox::setAnswerer(
        [](const desktop::MessageBox::Request &) { return desktop::MessageBox::Answer::Ok; });
    config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    // Port 1 on this machine as the update host keeps the window's update request off the network.
    config.updateHost = "localhost:1";
    capture::Pktwell library;
    config::OwnConnections &own = testsupport::ownConnections();
    clipsnare::MainWindow window(library, own, config);
    ASSERT_TRUE(window.load());
    window.show();
    // clickAt sends real clicks at screen coordinates, so the window must be up and active first,
    // or the click lands on whatever is under it.
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 5000));
    testsupport::clickAt(testsupport::screenRect(testsupport::child<controls::Button>(window, "y")).center());
    // With no notification area, OK,Hide must minimise rather than hide: the window is minimised
    // yet still visible, so the user can get it back from the task list.
    ASSERT_TRUE(waitUntil([&] { return window.isMinimized(); }, 5000)) << "minimised, not hidden";
    EXPECT_TRUE(window.isVisible());
    testsupport::saveScreenshot(testsupport::grabScreen(), "no-panel-main-window-minimised");
    window.showNormal();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !window.isMinimized(); }, 5000)) << "and back";

    // Without a tray menu, the Found Links list opens from the Settings popup.
    bool popped = false;
    // Connected before the click so the signal cannot fire unseen.
    QObject::connect(&window, &clipsnare::MainWindow::settingsPopupShown, [&] { popped = true; });
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 5000));
    // A condition that is never true just spins the event loop for 300 ms, giving the window
    // manager time to place the restored window before its button's screen position is read.
    waitUntil([] { return false; }, 300); // the window manager has placed it again
    testsupport::clickAt(testsupport::screenRect(testsupport::child<controls::Button>(window, "Button1")).center());
    ASSERT_TRUE(waitUntil([&] { return popped; }, 5000)) << "the Settings popup";
    ASSERT_TRUE(waitUntil([&] { return testsupport::child<QMenu>(window, "mnumain")->isVisible(); }, 5000));
    // The item's centre is in the menu's own coordinates, so it is mapped to global ones for
    // clickAt.
    testsupport::clickAt(testsupport::child<QMenu>(window, "mnumain")
                             ->mapToGlobal(testsupport::child<QMenu>(window, "mnumain")
                                               ->actionGeometry(testsupport::child<QAction>(window, "mnufoundlinks"))
                                               .center()));
    // list() is checked for null first, since the list window may not exist until it is opened.
    ASSERT_TRUE(waitUntil([&] { return window.foundLinks().list() && window.foundLinks().list()->isVisible(); }, 5000));
    waitUntil([] { return false; }, 300);
    testsupport::saveScreenshot(testsupport::grabScreen(), "no-panel-found-links");
    window.foundLinks().list()->close();

    // A download's "Hide To Tary" likewise.
    QTemporaryDir dir;
    // The save dialog is answered with a path in a temporary directory, so the download starts
    // without a dialog.
    desktop::FileDialogs::setAnswerer([&](const desktop::FileDialogs::Settings &) { return dir.filePath("v.flv"); });
    // The server announces 100 bytes, sends 10 and then stalls, so the download stays in progress
    // while its window is hidden; waiting for exactly 10 bytes confirms the body has started
    // arriving.
    testsupport::ScriptedServer server(
        {{testsupport::Step::send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"),
          testsupport::Step::stall()}});
    clipsnare::DownloadWindow download(own);
    downloads::DownloadRequest request;
    request.link = QString::fromLatin1(server.url("/v.flv"));
    download.start(request);
    ASSERT_TRUE(waitUntil([&] { return download.client().bytesReceived() == 10; }, 10000));
    testsupport::clickAt(testsupport::screenRect(testsupport::child<controls::Button>(download, "Command2")).center());
    ASSERT_TRUE(waitUntil([&] { return download.isMinimized(); }, 5000));
    // The download's tray icon must not be created at all when the desktop has nowhere to show it.
    EXPECT_FALSE(testsupport::child<controls::TrayIcon>(download, "TrayIcon1")->isCreated())
        << "no icon where none can show";
    testsupport::saveScreenshot(testsupport::grabScreen(), "no-panel-download-minimised");
    download.close();
    window.close();
    // A short spin lets both closes finish before the answerers are cleared.
    waitUntil([] { return false; }, 200);
    desktop::FileDialogs::setAnswerer({});
    desktop::MessageBox::setAnswerer({});
}

} // namespace
