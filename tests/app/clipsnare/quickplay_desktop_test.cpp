// On a real desktop: "Play" in a found-link window opens Quick Play, and the
// clip's picture is on the screen (not a black or empty player).
#include "clipsnare/offer_window_registry.h"
#include "clipsnare/quick_play_window.h"
#include "controls/button.h"
#include "player/embedded_player.h"
#include "support/controls.h"
#include "support/desktop.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/scripted_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFrame>

namespace {

using namespace clipsnare;

TEST(QuickPlayDesktop, PlayShowsTheVideo)
{
    // Skips unless a real desktop is available.
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);

    QFile clip(CLIPSNARE_FIXTURES "/clip.flv");
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    // The whole clip is served in one response whose Content-Length matches the file's byte count.
    testsupport::ScriptedServer server(
        {{testsupport::Step::send("HTTP/1.0 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: "
                                  + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes)}});

    config::OwnConnections &own = testsupport::ownConnections();
    DownloadWindows downloads(own);
    OfferWindowRegistry registry(downloads, own, config::DeploymentConfig::builtIn());
    // Opens a found-link window for the server's URL; the entry's other fields are passed as they
    // stand.
    registry.open({"Forced Mode !", server.url("/clip.flv").toStdString(), 255, false, std::nullopt});
    // Held in a QPointer because the window may be deleted during the test; it is checked before
    // use and again before closing.
    QPointer<LinkOfferWindow> window = registry.windows()[0];
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return window && testsupport::child<controls::Button>(window, "Button1")->isEnabled(); }, 10000));
    testsupport::child<controls::Button>(window, "Button1")->click();
    // current() is read without waiting, so the click is expected to have opened Quick Play
    // already.
    QuickPlayWindow *player = QuickPlayWindow::current();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::child<player::EmbeddedPlayer>(player, "WebBrowser1")->position() > 1.0; }, 15000));
    EXPECT_TRUE(testsupport::child<QFrame>(player, "Picture1")->isHidden());

    const QImage screen = testsupport::grabScreen();
    const QString saved = testsupport::saveScreenshot(screen, "quickplay");
    const QRect video =
        testsupport::screenRect(testsupport::child<player::EmbeddedPlayer>(player, "WebBrowser1")->videoArea());
    // Black is passed to drawnShare, and the check reads the result as the share of the video area
    // not drawn in black; more than 60% must be.
    const double drawn = testsupport::drawnShare(screen, video, QColor(0, 0, 0));
    EXPECT_GT(drawn, 0.6) << "the player area is mostly black: " << saved.toStdString();
    player->close();
    if (window)
        window->close();
}

} // namespace
