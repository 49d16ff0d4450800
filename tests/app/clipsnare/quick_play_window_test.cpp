/*
 * Tests the Quick Play window through its static open() and current(): while a window is open,
 * open() loads the new link into that same window, and after a close it builds a new one that
 * starts in the loading state. The "Picture1" frame is the loading notice. It stays shown while a
 * movie never loads, is hidden once one plays, and keeps its text while showing why a link cannot
 * play. The embedded player is expected to fill the window with the notice centred in it. Because
 * a closed window is deleted later, the tests wait for current() to turn null, or flush deferred
 * deletes, before checking what the next open() returns.
 */
#include "clipsnare/quick_play_window.h"
#include "config/own_connections.h"
#include "desktop/twips.h"
#include "player/embedded_player.h"
#include "support/controls.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace {

using clipsnare::QuickPlayWindow;

// CLIPSNARE_FIXTURES is a string literal, joined to "/clip.flv" at compile time.
const QString kClip = CLIPSNARE_FIXTURES "/clip.flv";

TEST(QuickPlay, NoticeUntilLoadedAndOneInstance)
{
    config::OwnConnections &own = testsupport::ownConnections();
    QuickPlayWindow *window =
        QuickPlayWindow::open(own, "http://update.invalid/player/flvplayer.swf?file=/nonexistent.flv");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Quick Play");
    EXPECT_TRUE(window->isVisible());
    // 800 ms gives a missing file time to fail, after which the notice must still be shown.
    QTest::qWait(800);
    EXPECT_FALSE(testsupport::child<QFrame>(window, "Picture1")->isHidden())
        << "a movie that never loads keeps the notice";

    // A second opening replaces the movie in the same window.
    QuickPlayWindow *again = QuickPlayWindow::open(own, "http://update.invalid/player/flvplayer.swf?file=" + kClip);
    // The same pointer comes back: the open window is reused, not replaced.
    EXPECT_EQ(again, window);
    EXPECT_EQ(testsupport::child<player::EmbeddedPlayer>(window, "WebBrowser1")->movie(),
              "http://update.invalid/player/flvplayer.swf?file=" + kClip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::child<QFrame>(window, "Picture1")->isHidden(); }, 10000));

    window->close(); // unloads
    // current() turns null only once the close has taken effect, so the test waits before opening
    // again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QuickPlayWindow::current() == nullptr; }, 2000));
    QuickPlayWindow *fresh = QuickPlayWindow::open(own, "/nonexistent.flv");
    EXPECT_FALSE(testsupport::child<QFrame>(fresh, "Picture1")->isHidden())
        << "the next opening starts in the loading state";
    fresh->close();
}

TEST(QuickPlay, PlayerFollowsTheWindowSize)
{
    config::OwnConnections &own = testsupport::ownConnections();
    QuickPlayWindow *window = QuickPlayWindow::open(own, "/nonexistent.flv");
    window->resize(700, 500);
    // The short wait lets the resize reach the child widgets.
    QTest::qWait(50);
    EXPECT_EQ(testsupport::child<player::EmbeddedPlayer>(window, "WebBrowser1")->size(), QSize(700, 500))
        << "the player fills the window: no grey bands";
    // Centred: for a notice 200 pixels wide, x = 700/2 - 200/2 = 250; y is derived in the same way
    // from 500.
    EXPECT_EQ(testsupport::child<QFrame>(window, "Picture1")->x(),
              700 / 2 - testsupport::child<QFrame>(window, "Picture1")->width() / 2);
    EXPECT_EQ(testsupport::child<QFrame>(window, "Picture1")->y(),
              500 / 2 - testsupport::child<QFrame>(window, "Picture1")->height() / 2);
    window->close();
}

// A closed window is deleted later: an opening in between must not hand out
// the dying window.
TEST(QuickPlay, OpeningRightAfterACloseGivesANewWindow)
{
    config::OwnConnections &own = testsupport::ownConnections();
    QPointer<QuickPlayWindow> first = QuickPlayWindow::open(own, "/nonexistent.flv");
    first->close();
    QuickPlayWindow *second = QuickPlayWindow::open(own, "/nonexistent.flv");
    // first is still alive here (its QPointer is not yet null), yet open() must already return a
    // different window.
    EXPECT_NE(second, first.data());
    // Processing the deferred deletes runs the first window's pending deletion, after which its
    // QPointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(QuickPlayWindow::current(), second);
    EXPECT_TRUE(second->isVisible());
    second->close();
}

// A link that cannot be played says so on the notice, with the player's
// reason, instead of asking to wait for ever.
TEST(QuickPlay, UnplayableLinkSaysSo)
{
    config::OwnConnections &own = testsupport::ownConnections();
    QuickPlayWindow *window = QuickPlayWindow::open(
        own, "http://update.invalid/player/flvplayer.swf?file=" CLIPSNARE_FIXTURES "/not_media.flv");
    // The failure text appears asynchronously, so the label is polled for up to 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return testsupport::child<QLabel>(window, "Label1")->text() == "Could not play this link"; }, 5000));
    // Label2 must carry the player's reason; its exact wording is not checked.
    EXPECT_FALSE(testsupport::child<QLabel>(window, "Label2")->text().isEmpty());
    EXPECT_FALSE(testsupport::child<QFrame>(window, "Picture1")->isHidden());
    window->close();
}

} // namespace
