// One libmpv session without a window, for real (no picture, no sound).
#include "downloads/replay_request.h"
#include "playback/mpv_session.h"
#include "support/media_streams.h"
#include "support/path_server.h"
#include "support/qt_printers.h"
#include "support/requirements.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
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

// The browser's credentials go only where it would send them, though libmpv
// fetches what a playlist names wherever it is: a stream whose playlist is on
// 127.0.0.1 and whose segments are on 127.0.0.1 and 127.0.0.2 (another site)
// plays; the cookie goes to the playlist's host only, the authorization
// nowhere (it may go to one origin, which libmpv cannot keep to), and the
// fields that carry no credential go everywhere.
TEST(MpvSession, TheBrowsersCredentialsGoOnlyWhereTheBrowserWouldSendThem)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Ffmpeg);
    QTemporaryDir here, there;
    QString why;
    ASSERT_TRUE(testsupport::makeTsSegments(here.path(), 4, &why)) << why.toStdString();
    ASSERT_TRUE(QFile::copy(here.filePath("s1.ts"), there.filePath("s1.ts")));
    testsupport::PathServer site(here.path()), elsewhere(there.path(), QHostAddress("127.0.0.2"));
    ASSERT_TRUE(site.isListening() && elsewhere.isListening());
    site.answer("index.m3u8", "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nConnection: "
                              "close\r\n\r\n#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\ns0.ts\n#EXTINF:2.0,\n"
                                  + elsewhere.url("s1.ts") + "\n#EXT-X-ENDLIST\n");

    config::OwnConnections own;
    playback::MpvSession session(own, playback::MpvSession::Output::None);
    session.setRequestFields(downloads::replayFields(
        "GET /index.m3u8 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=ok; theme=dark\r\n"
        "Authorization: Bearer secret\r\nReferer: http://127.0.0.1/watch\r\nUser-Agent: TestBrowser/1.0\r\n\r\n"));
    session.load(QString::fromLatin1(site.url("index.m3u8")), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !elsewhere.requestsFor("s1.ts").isEmpty(); }, 20000))
        << "the segment on the other site is fetched";
    for (const QByteArray &request : site.requests) {
        EXPECT_TRUE(request.contains("\r\nCookie: session=ok; theme=dark\r\n")) << request.toStdString();
        EXPECT_FALSE(request.contains("Authorization")) << request.toStdString();
        EXPECT_TRUE(request.contains("\r\nUser-Agent: TestBrowser/1.0\r\n")) << request.toStdString();
    }
    for (const QByteArray &request : elsewhere.requests) {
        EXPECT_FALSE(request.contains("session=ok")) << request.toStdString();
        EXPECT_FALSE(request.contains("Authorization")) << request.toStdString();
        EXPECT_TRUE(request.contains("\r\nReferer: http://127.0.0.1/watch\r\n")) << request.toStdString();
    }

    // A local playlist has no site: what it names gets no cookie.
    QFile local(here.filePath("local.m3u8"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + elsewhere.url("s1.ts")
                + "?local\n#EXT-X-ENDLIST\n");
    local.close();
    session.load(local.fileName(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !elsewhere.requestsFor("s1.ts?local").isEmpty(); }, 20000));
    for (const QByteArray &request : elsewhere.requestsFor("s1.ts?local"))
        EXPECT_FALSE(request.contains("session=ok")) << request.toStdString();
}

} // namespace
