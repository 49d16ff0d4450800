// The embedded player for real, over libmpv without picture or sound.
#include "player/embedded_player.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/scripted_server.h"

#include "support/nginx_server.h"
#include "support/test_certificates.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QStandardPaths>

#include <QDir>

#include <QToolButton>

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kClip = CLIPSNARE_FIXTURES "/clip.flv";

struct Recorder {
    explicit Recorder(player::EmbeddedPlayer &player)
    {
        QObject::connect(&player, &player::EmbeddedPlayer::ReadyStateChange, [this](int s) { states.push_back(s); });
        QObject::connect(&player, &player::EmbeddedPlayer::FlashCall,
                         [this](const QString &name, const QStringList &v) {
                             EXPECT_EQ(name, "FSCommand");
                             calls += v;
                         });
    }
    std::vector<int> states;
    QStringList calls;
};

TEST(EmbeddedPlayer, AutostartReportsLoadingLoadedAndPlayPause)
{
    player::EmbeddedPlayer player(testsupport::ownConnections(), player::EmbeddedPlayer::Video::None);
    Recorder r(player);
    player.FlashVars = "autostart=true";
    player.LoadMovie(0, kClip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.ReadyState() == 4; }, 10000));
    EXPECT_EQ(r.states, (std::vector<int>{3, 4}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.calls.contains("play"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() > 0.2; }, 5000)) << "the clip plays";

    player.togglePause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.calls.size() == 2; }, 5000));
    EXPECT_EQ(r.calls, (QStringList{"play", "pause"}));
    player.togglePause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.calls.size() == 3; }, 5000));
    EXPECT_EQ(r.calls.last(), "play");
}

TEST(EmbeddedPlayer, LoadMovieWithoutAutostartStaysPaused)
{
    player::EmbeddedPlayer player(testsupport::ownConnections(), player::EmbeddedPlayer::Video::None);
    Recorder r(player);
    player.LoadMovie(0, kClip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.ReadyState() == 4; }, 10000));
    QTest::qWait(300);
    EXPECT_TRUE(r.calls.isEmpty());
    EXPECT_TRUE(player.isPaused());
}

TEST(EmbeddedPlayer, PlayerAddressPlaysItsFileParameter)
{
    player::EmbeddedPlayer player(testsupport::ownConnections(), player::EmbeddedPlayer::Video::None);
    Recorder r(player);
    player.setMovie("http://update.invalid/player/flvplayer.swf?file=" + kClip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.ReadyState() == 4; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.calls.contains("play"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.duration() > 2.5; }, 5000)) << "the three-second clip";
}

TEST(EmbeddedPlayer, PlaysAClipFromALoopbackServer)
{
    QFile clip(kClip);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    testsupport::ScriptedServer server(
        {{testsupport::Step::send("HTTP/1.0 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: "
                                  + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes)}});
    player::EmbeddedPlayer player(testsupport::ownConnections(), player::EmbeddedPlayer::Video::None);
    Recorder r(player);
    player.setMovie(QString::fromLatin1(server.url("/clip.flv")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.ReadyState() == 4; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.calls.contains("play"); }, 5000));
    // The player's requests are the program's own: the monitor must not
    // offer what the program itself plays.
    ASSERT_FALSE(server.requests.isEmpty());
    for (const QByteArray &request : server.requests)
        EXPECT_TRUE(request.contains("\r\nDemon: Quillbox#id52840\r\n")) << request.toStdString();
}

TEST(EmbeddedPlayer, MissingOrBrokenMediaStaysLoadingAndSaysWhy)
{
    for (const QString &address : {QString("/nonexistent/clip.flv"), QString(CLIPSNARE_FIXTURES "/not_media.flv")}) {
        player::EmbeddedPlayer player(testsupport::ownConnections(), player::EmbeddedPlayer::Video::None);
        Recorder r(player);
        QSignalSpy failed(&player, &player::EmbeddedPlayer::playbackFailed);
        player.setMovie(address);
        ASSERT_TRUE(failed.wait(5000)) << address.toStdString();
        EXPECT_FALSE(failed.first().first().toString().isEmpty()) << "the player's reason";
        EXPECT_EQ(player.ReadyState(), 3) << address.toStdString();
        EXPECT_TRUE(r.calls.isEmpty());
        EXPECT_EQ(player.playButtonText(), "Play");
    }
}

// Before anything plays the bar offers "Play" and shows no time.
TEST(EmbeddedPlayer, BarPromisesNothingBeforePlayback)
{
    player::EmbeddedPlayer player(testsupport::ownConnections(), player::EmbeddedPlayer::Video::None);
    player.FlashVars = "autostart=true";
    player.LoadMovie(0, kClip);
    EXPECT_EQ(player.playButtonText(), "Play");
    EXPECT_TRUE(player.timeText().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() > 0.2; }, 10000));
    EXPECT_EQ(player.playButtonText(), "Pause");
    EXPECT_TRUE(player.timeText().endsWith(" / 0:03")) << player.timeText().toStdString();

    QTest::keyClick(&player, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPaused(); }, 5000)) << "Space pauses";
    EXPECT_EQ(player.playButtonText(), "Play");
}

// "Play" after the clip has ended plays it again from the start.
TEST(EmbeddedPlayer, PlayAfterTheEndStartsAgain)
{
    player::EmbeddedPlayer player(testsupport::ownConnections(), player::EmbeddedPlayer::Video::None);
    player.FlashVars = "autostart=true";
    player.LoadMovie(0, kClip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() > 0.2; }, 10000));
    QTest::keyClick(&player, Qt::Key_Right); // past the end of the three seconds
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPaused() && player.position() > 2.5; }, 10000))
        << "ended, at its end: " << player.position();
    EXPECT_EQ(player.playButtonText(), "Play");
    QToolButton *play = nullptr;
    for (QToolButton *b : player.findChildren<QToolButton *>())
        if (b->text() == "Play")
            play = b;
    ASSERT_NE(play, nullptr);
    play->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() && player.position() < 2.0; }, 5000))
        << "from the start again: " << player.position();
}

// One second of a tone as a WAV file: a stream with sound and no picture.
QByteArray toneWav()
{
    const int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate; ++i)
        samples.append(static_cast<char>(128 + 60 * ((i / 9) % 2 ? 1 : -1)));
    auto le = [](quint32 v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return b;
    };
    return "RIFF" + le(36 + static_cast<quint32>(samples.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2)
           + le(rate, 4) + le(rate, 4) + le(1, 2) + le(8, 2) + "data" + le(static_cast<quint32>(samples.size()), 4)
           + samples;
}

TEST(EmbeddedPlayer, SoundWithoutPictureShowsANoteInsteadOfBlack)
{
    const QByteArray wav = toneWav();
    testsupport::ScriptedServer server({{testsupport::Step::send(
        "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(wav.size()) + "\r\n\r\n" + wav)}});
    player::EmbeddedPlayer player(testsupport::ownConnections(), player::EmbeddedPlayer::Video::None);
    player.setMovie(QString::fromLatin1(server.url("/tone.mp3")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.ReadyState() == 4; }, 10000));
    EXPECT_FALSE(player.note()->isHidden());
    EXPECT_TRUE(player.videoArea()->isHidden());
    EXPECT_TRUE(player.note()->text().contains("Audio only"));

    player.setMovie(kClip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.ReadyState() == 4; }, 10000));
    EXPECT_TRUE(player.note()->isHidden()) << "a video brings the picture back";
    EXPECT_FALSE(player.videoArea()->isHidden());
}

} // namespace

// An https movie behind a location that wants the page's cookie and
// referer, from nginx with the test's own certificate authority (given the
// standard way, SSL_CERT_FILE): it plays with the browser's fields, not
// without them, and never from a server whose certificate has expired.
TEST(EmbeddedPlayer, HttpsWithTheBrowsersFieldsAndVerifiedCertificates)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Nginx);
    testsupport::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    QTemporaryDir www;
    QDir().mkpath(www.filePath("guarded"));
    ASSERT_TRUE(QFile::copy(kClip, www.filePath("guarded/clip.flv")));
    const QString guard = "location /guarded/ { if ($http_cookie !~ \"session=ok\") { return 403; } "
                          "if ($http_referer = \"\") { return 403; } }";
    testsupport::NginxServer good(www.path(), certificates.good().certificate, certificates.good().key, guard);
    testsupport::NginxServer expired(www.path(), certificates.expired().certificate, certificates.expired().key, guard);
    QString why;
    ASSERT_TRUE(good.start(&why)) << why.toStdString();
    ASSERT_TRUE(expired.start(&why)) << why.toStdString();
    const QByteArray before = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", certificates.authority().toUtf8());
    const QByteArray captured =
        "GET /guarded/clip.flv HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=ok\r\n"
        "Referer: https://127.0.0.1/watch\r\nUser-Agent: TestBrowser/1.0\r\nRange: bytes=0-\r\n\r\n";
    struct Case {
        const char *what;
        std::uint16_t port;
        bool fields;
        bool plays;
    } cases[] = {
        {"with the browser's fields", good.port(), true, true},
        {"without them", good.port(), false, false},
        {"expired certificate", expired.port(), true, false},
    };
    for (const Case &c : cases) {
        player::EmbeddedPlayer player(testsupport::ownConnections(), player::EmbeddedPlayer::Video::None);
        QSignalSpy failed(&player, &player::EmbeddedPlayer::playbackFailed);
        if (c.fields)
            player.setRequestFields(downloads::replayFields(captured));
        player.setMovie(QStringLiteral("https://127.0.0.1:%1/guarded/clip.flv").arg(c.port));
        if (c.plays) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return player.position() > 1.0; }, 15000))
                << c.what << " " << (failed.isEmpty() ? "" : failed.first().first().toString().toStdString());
        } else {
            EXPECT_TRUE(failed.wait(15000)) << c.what;
            EXPECT_EQ(player.ReadyState(), 3) << c.what;
        }
    }
    if (before.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", before);
}
