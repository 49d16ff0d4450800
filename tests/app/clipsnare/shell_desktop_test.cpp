// The main window and the About box on a real desktop: placed, nothing cut
// off, the tray icon in the panel, the credits drawn.
#include "capture/pktwell_loader.h"
#include "clipsnare/about_box.h"
#include "clipsnare/main_window.h"
#include "controls/tray_icon.h"
#include "desktop/message_box.h"
#include "monitor/capture_session.h"
#include "support/controls.h"
#include "support/desktop.h"
#include "support/desktop_programs.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

using testsupport::waitUntil;

// Every label and button of the window shows its whole text.
void expectNothingCut(QWidget *window)
{
    // Only visible, non-wrapping labels with text are checked, since a word-wrapped label may be
    // narrower than its one-line size hint without cutting any text.
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
    // Every visible button must be at least as wide as its size hint, which covers its whole text.
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->isVisible()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
    }
}

TEST(ShellDesktop, MainWindowAndTrayIcon)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    // Message boxes are answered Ok unseen, so none blocks the test.
    desktop::MessageBox::setAnswerer(
        [](const desktop::MessageBox::Request &) { return desktop::MessageBox::Answer::Ok; });
    config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    // The update host points at port 1 on this machine; the wait below for Label9 to read
    // "Connection Error..." relies on that request failing.
    config.updateHost = "localhost:1";
    capture::Pktwell library;
    config::OwnConnections &own = testsupport::ownConnections();
    clipsnare::MainWindow window(library, own, config);
    ASSERT_TRUE(window.load());
    window.show();
    ASSERT_TRUE(
        waitUntil([&] { return testsupport::child<QLabel>(window, "Label9")->text() == "Connection Error..."; }, 5000));
    // A never-true condition spins the event loop so the window settles before the screenshot.
    waitUntil([] { return false; }, 500);
    testsupport::saveScreenshot(testsupport::grabScreen(), "main-window");

    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // frameGeometry includes the window manager's frame, so the decorations must fit in the work
    // area too.
    EXPECT_TRUE(work.contains(window.frameGeometry())) << "the whole window is on the screen";
    expectNothingCut(&window);

    // The adapter list, opened with the mouse: pseudo-devices say what they
    // are, in the library's order.
    testsupport::clickAt(testsupport::screenRect(testsupport::child<QComboBox>(window, "Combo1")).center());
    ASSERT_TRUE(waitUntil([&] { return testsupport::child<QComboBox>(window, "Combo1")->view()->isVisible(); }, 3000));
    waitUntil([] { return false; }, 300);
    testsupport::saveScreenshot(testsupport::grabScreen(), "main-window-adapters");
    for (int i = 0; i < testsupport::child<QComboBox>(window, "Combo1")->count(); ++i) {
        const QString name = testsupport::child<QComboBox>(window, "Combo1")->itemText(i);
        // Any adapter whose name starts with one of these prefixes must be labelled
        // "(pseudo-device)".
        if (name.startsWith("Bluetooth") || name.startsWith("D-Bus") || name.startsWith("nf")) {
            EXPECT_TRUE(name.endsWith("(pseudo-device)")) << name.toStdString();
        }
    }
    // The list is closed so that its popup does not take the steps below.
    testsupport::child<QComboBox>(window, "Combo1")->hidePopup();

    ASSERT_TRUE(controls::TrayIcon::available()) << "the panel has a notification area";
    EXPECT_FALSE(testsupport::child<controls::TrayIcon>(window, "tray")->geometry().isEmpty())
        << "the tray icon is in the panel";

    // With a notification area, OK,Hide hides the window completely, and the tray icon keeps its
    // place in the panel.
    window.okHide();
    waitUntil([] { return false; }, 500);
    testsupport::saveScreenshot(testsupport::grabScreen(), "main-window-in-tray");
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(testsupport::child<controls::TrayIcon>(window, "tray")->geometry().isEmpty());

    // The notice for a video host reached over an encrypted connection: a
    // balloon at the tray icon, on the screen, with its whole text.
    emit window.session()->encryptedHostSeen({traffic::EncryptedProtocol::Quic, "rr4---sn-4g5e6nze.googlevideo.com"});
    QWidget *balloon = nullptr;
    // Polls the top-level widgets for a visible one named "trayBalloon"; if several match, the
    // last one is kept.
    waitUntil(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == "trayBalloon")
                    balloon = w;
            return balloon != nullptr;
        },
        3000);
    // The screenshot is taken before the assertion below, so it is saved even when no balloon
    // appeared.
    waitUntil([] { return false; }, 500);
    testsupport::saveScreenshot(testsupport::grabScreen(), "encrypted-notice");
    ASSERT_NE(balloon, nullptr) << "a panel that embeds icons: the tray control draws the balloon itself";
    // Beside the icon, on the screen.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(balloon->frameGeometry()));
    // The tray icon's rectangle is grown by 60 pixels on every side, and the balloon must overlap
    // that area.
    EXPECT_TRUE(balloon->frameGeometry().intersects(
        testsupport::child<controls::TrayIcon>(window, "tray")->geometry().adjusted(-60, -60, 60, 60)));
    bool closed = false;
    // Connected before close() so the closed signal cannot be missed; the wait below gives it up
    // to 5 seconds.
    QObject::connect(&window, &clipsnare::MainWindow::closed, [&] { closed = true; });
    window.close();
    waitUntil([&] { return closed; }, 5000); // the capture stopped, the library terminated
    desktop::MessageBox::setAnswerer({});
}

TEST(ShellDesktop, AboutBoxScrollsItsCredits)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    clipsnare::AboutBox about(config::DeploymentConfig::builtIn());
    about.show();
    // Long enough for the first credit lines to rise into the box.
    waitUntil([] { return false; }, 4000);
    const QImage screen = testsupport::grabScreen();
    testsupport::saveScreenshot(screen, "about-box");
    expectNothingCut(&about);
    // drawnShare compares the credits box against the passed colour; at least 0.5% of the box must
    // be drawn in something else.
    const double text = testsupport::drawnShare(
        screen, testsupport::screenRect(testsupport::child<clipsnare::CreditsBox>(about, "picCredits")),
        QColor(0x20, 0x24, 0x2a));
    EXPECT_GT(text, 0.005) << "credit lines are drawn in the box";
    about.close();
}

} // namespace
