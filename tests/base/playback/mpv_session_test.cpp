// One libmpv session without a window, for real (no picture, no sound).
#include "playback/mpv_session.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kClip = CLIPSNARE_FIXTURES "/clip.flv";

TEST(MpvSession, APlayedClipReportsItsLengthAndPosition)
{
    config::OwnConnections own;
    playback::MpvSession session(own, playback::MpvSession::Output::None);
    ASSERT_TRUE(session.isOpen());
    QSignalSpy loaded(&session, &playback::MpvSession::fileLoaded);
    session.load(kClip, true);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(session.isLoaded());
    EXPECT_FALSE(session.isAudioOnly());
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.position() > 0.3; }, 10000));
    EXPECT_GT(session.duration(), 1.0);
    session.setPaused(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.isPaused() && !session.isPlaying(); }, 5000));
}

TEST(MpvSession, AFileThatCannotBePlayedSaysWhy)
{
    config::OwnConnections own;
    playback::MpvSession session(own, playback::MpvSession::Output::None);
    QSignalSpy ended(&session, &playback::MpvSession::fileEnded);
    session.load(CLIPSNARE_FIXTURES "/not_media.flv", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty() && !ended.last().first().toString().isEmpty(); }, 10000));
    EXPECT_FALSE(session.isLoaded());
}

// Inside TLS nothing marks the player's fetches: the host of an https file
// is the program's own from its load until the player stops.
TEST(MpvSession, AnHttpsFileHoldsItsHostOnlyWhileItIsLoaded)
{
    struct Case {
        const char *media;
        const char *host;
        bool held;
    };
    const Case cases[] = {
        {.media = "https://media.example:9/clip.flv", .host = "media.example", .held = true},
        {.media = "http://plain.example:9/clip.flv", .host = "plain.example", .held = false},
        {.media = CLIPSNARE_FIXTURES "/clip.flv", .host = "", .held = false},
    };
    for (const Case &c : cases) {
        config::OwnConnections own(0); // no linger: a released host goes at once
        playback::MpvSession session(own, playback::MpvSession::Output::None);
        session.load(c.media, false);
        EXPECT_EQ(own.hasHost(c.host), c.held) << c.media;
        session.stop();
        EXPECT_FALSE(own.hasHost(c.host)) << c.media;
    }
}

} // namespace
