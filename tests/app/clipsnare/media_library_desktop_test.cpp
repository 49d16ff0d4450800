// The media library on a real desktop: browse a folder from a loopback
// server and play one of its videos in the window.
#include "clipsnare/media_library_window.h"
#include "controls/button.h"
#include "controls/elided_label.h"
#include "desktop/message_box.h"
#include "player/embedded_player.h"
#include "support/controls.h"
#include "support/desktop.h"
#include "support/desktop_programs.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/scripted_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

namespace {

using testsupport::ScriptedServer;
using testsupport::Step;
using testsupport::waitUntil;

TEST(MediaLibraryDesktop, BrowsesAFolderAndPlaysAVideo)
{
    // The test needs testsupport::Tool::Desktop, and CLIPSNARE_REQUIRE checks for it before
    // anything else runs.
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    // The window looks for icons in the working folder as icons/N.jpg, so the test works inside a
    // temporary folder and restores the old one at the end.
    QDir::setCurrent(work.path());
    QDir().mkpath("icons");
    const QColor colours[] = {QColor(0xd0, 0x50, 0x10), QColor(0x20, 0x80, 0xd0), QColor(0x30, 0xa0, 0x40)};
    // Three icons, numbered 0, 1 and 2 in three distinct colours, match the icon fields of the
    // three entries in the folder listing below.
    for (int n = 0; n < 3; ++n) {
        QImage icon(32, 32, QImage::Format_RGB32);
        icon.fill(colours[n]);
        icon.save(QStringLiteral("icons/%1.jpg").arg(n));
    }
    QFile clip(CLIPSNARE_FIXTURES "/clip.flv");
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray video = clip.readAll();
    // The media server sends the whole fixture clip once, with a Content-Length taken from the
    // file's size.
    ScriptedServer media(
        {{Step::send("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(video.size()) + "\r\n\r\n" + video)}});
    ScriptedServer site;
    // Every web-site answer wraps its text in <packet>…</packet> and sends it as a complete
    // HTTP/1.0 reply with a matching Content-Length.
    auto answer = [](const QByteArray &packet) {
        const QByteArray body = "<packet>" + packet + "</packet>";
        return testsupport::Script{
            Step::send("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body)};
    };
    // Each entry is a name, an id and an icon number: \Cartoons with id 4 and icon 0, Test Card
    // with id 7 and icon 1, \Music with id 9 and icon 2. Test Card lands in slot 1.
    site.setScripts({answer("3,1,0\r\n\\Cartoons,4,0\r\nTest Card,7,1\r\n\\Music,9,2\r\n")});
    config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    config.webSiteHost = "127.0.0.1:" + QString::number(site.port());
    config::OwnConnections &own = testsupport::ownConnections();
    clipsnare::MediaLibraryWindow window(own, config);
    window.show();
    // Any message box is answered Ok at once, so a box cannot block the event loop while the test
    // waits.
    desktop::MessageBox::setAnswerer(
        [](const desktop::MessageBox::Request &) { return desktop::MessageBox::Answer::Ok; });

    bool handled = false;
    QObject::connect(&window, &clipsnare::MediaLibraryWindow::replyHandled, [&] { handled = true; });
    // The condition is never true, so this only runs the event loop for 500 ms, letting the window
    // paint before the screenshot.
    waitUntil([] { return false; }, 500);
    testsupport::saveScreenshot(testsupport::grabScreen(), "media-library-welcome");
    // shownText must equal the full welcome text, so the title is not elided where it sits beside
    // the "[  ]" button.
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(window, "videotitle")->shownText(),
              "Welcome To Online Media Libray")
        << "whole beside \"[  ]\"";
    // Slot 0 holds the root folder \Animes, so this click asks the site for a folder listing.
    window.slotClicked(0);
    ASSERT_TRUE(waitUntil([&] { return handled; }, 10000));
    EXPECT_EQ(testsupport::child<QLabel>(window, "Label2", 1)->text(), "Test Card");

    // The video record fields are title, description, path, movie address, poster name and poster
    // id. The movie is the player address with file= pointing at the media server, so the clip
    // really streams.
    site.setScripts({answer("Test Card|Colour bars and a counter, three seconds.|Root->Cartoons->Test Card|"
                            "http://update.invalid/player/flvplayer.swf?file="
                            + media.url("/card.flv") + "|Vexlund|1")});
    handled = false;
    window.slotClicked(1);
    ASSERT_TRUE(waitUntil([&] { return handled; }, 10000));
    // The play position passing one second shows that the clip was fetched from the media server
    // and decoded.
    ASSERT_TRUE(waitUntil(
        [&] { return testsupport::child<player::EmbeddedPlayer>(window, "videourl")->position() > 1.0; }, 15000))
        << "the video plays";
    const QImage screen = testsupport::grabScreen();
    testsupport::saveScreenshot(screen, "media-library");
    // On the real screen, more than half of the player's video area must be measured as drawn
    // against black. This shows that frames reach the display, not only the widget.
    EXPECT_GT(testsupport::drawnShare(
                  screen,
                  testsupport::screenRect(testsupport::child<player::EmbeddedPlayer>(window, "videourl")->videoArea()),
                  Qt::black),
              0.5);
    // The movieload frame is hidden once the player has loaded.
    EXPECT_TRUE(testsupport::child<QFrame>(window, "movieload")->isHidden());

    // "[  ]" with the mouse: the player fills the window, its own bar whole,
    // and nothing of the window drawn over it.
    testsupport::clickAt(testsupport::screenRect(testsupport::child<controls::Button>(window, "Button3")).center());
    // The enlarged player takes exactly the window's rectangle.
    ASSERT_TRUE(waitUntil(
        [&] { return testsupport::child<player::EmbeddedPlayer>(window, "videourl")->geometry() == window.rect(); },
        3000));
    waitUntil([] { return false; }, 500);
    const QImage larger = testsupport::grabScreen();
    testsupport::saveScreenshot(larger, "media-library-larger");
    // This is the bottom 40-pixel strip of the player in screen coordinates, where the player
    // draws its control bar.
    const QRect bar =
        testsupport::screenRect(testsupport::child<player::EmbeddedPlayer>(window, "videourl"))
            .adjusted(0, testsupport::child<player::EmbeddedPlayer>(window, "videourl")->height() - 40, 0, 0);
    const QImage seen = larger.copy(bar);
    // The same strip is taken from the player's own rendering. If the two match, no part of the
    // window is painted over the bar on screen.
    const QImage drawn = testsupport::child<player::EmbeddedPlayer>(window, "videourl")
                             ->grab()
                             .toImage()
                             .copy(0, testsupport::child<player::EmbeddedPlayer>(window, "videourl")->height() - 40,
                                   testsupport::child<player::EmbeddedPlayer>(window, "videourl")->width(), 40);
    EXPECT_EQ(seen.convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32))
        << "the screen shows the player's bar as the player draws it";
    // Button1 is shown only while the player is enlarged. Clicking it shrinks the player back, and
    // Button1 hides again.
    testsupport::clickAt(testsupport::screenRect(testsupport::child<controls::Button>(window, "Button1")).center());
    ASSERT_TRUE(waitUntil([&] { return testsupport::child<controls::Button>(window, "Button1")->isHidden(); }, 3000))
        << "and back";
    // The answerer is cleared so later tests do not get automatic Ok answers.
    desktop::MessageBox::setAnswerer({});
    QDir::setCurrent(previous);
}

} // namespace
