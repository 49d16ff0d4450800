// The saver against a server that holds back one segment: the pieces that
// arrive past it wait in memory only up to the saver's bound, no more are
// asked for meanwhile, and once the slow one comes the file is whole.
#include "saving.h"

#include "support/media_streams.h"
#include "support/requirements.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <limits>

namespace {

// Serves a folder over HTTP/1.1 on 127.0.0.1, one request per connection;
// requests for paths that begin with `held` get no answer until release(),
// or, halfway, only their head and the first half of their body.
class HoldingServer : public QTcpServer {
public:
    enum class Hold { Whole, Halfway };
    HoldingServer(QString root, QString held, Hold hold = Hold::Whole)
        : root_(std::move(root)), held_(std::move(held)), hold_(hold)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://%1:%2/%3").arg(serverAddress().toString()).arg(serverPort()).arg(path);
    }
    // Every path asked for, in order.
    const QStringList &asked() const { return asked_; }
    void release()
    {
        holding_ = false;
        for (const auto &[socket, path] : std::exchange(waiting_, {}))
            answer(socket, path, hold_ == Hold::Halfway ? Part::SecondHalf : Part::Whole);
    }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &head = heads_[socket];
        head += socket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(head.split(' ').value(1)).mid(1);
        heads_.remove(socket);
        asked_ << path;
        if (holding_ && !held_.isEmpty() && path.startsWith(held_)) {
            waiting_.append({socket, path});
            if (hold_ == Hold::Halfway)
                answer(socket, path, Part::FirstHalf);
        } else {
            answer(socket, path, Part::Whole);
        }
    }

    enum class Part { Whole, FirstHalf, SecondHalf };
    void answer(QTcpSocket *socket, const QString &path, Part part)
    {
        QFile file(root_ + '/' + path);
        const bool found = file.open(QIODevice::ReadOnly);
        const QByteArray body = found ? file.readAll() : QByteArray();
        const qsizetype half = body.size() / 2;
        if (part != Part::SecondHalf)
            socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                          + QByteArray("Content-Length: ") + QByteArray::number(body.size())
                          + "\r\nConnection: close\r\n\r\n");
        socket->write(part == Part::Whole ? body : part == Part::FirstHalf ? body.left(half) : body.mid(half));
        if (part == Part::FirstHalf)
            return;
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QString root_, held_;
    Hold hold_;
    bool holding_ = true;
    QStringList asked_;
    QHash<QTcpSocket *, QByteArray> heads_;
    QList<std::pair<QTcpSocket *, QString>> waiting_;
};

TEST(StreamSaver, PiecesPastASlowOneWaitOnlyUpToTheBoundAndTheFileIsWhole)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Ffmpeg);
    QTemporaryDir www, work;
    // Twelve seconds in 0.4-second segments: many more than the bound.
    QString why;
    ASSERT_TRUE(testsupport::runFfmpeg(www.path(),
                                       {"-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc=size=64x48:rate=25",
                                        "-t",
                                        "12",
                                        "-c:v",
                                        "libx264",
                                        "-pix_fmt",
                                        "yuv420p",
                                        "-g",
                                        "5",
                                        "-f",
                                        "hls",
                                        "-hls_time",
                                        "0.4",
                                        "-hls_playlist_type",
                                        "vod",
                                        "-hls_segment_filename",
                                        "s%d.ts",
                                        "index.m3u8"},
                                       &why))
        << why.toStdString();
    const int segments = static_cast<int>(QDir(www.path()).entryList({"s*.ts"}).size());
    ASSERT_GT(segments, static_cast<int>(streams::StreamSaver::kMostWaiting) + 2);

    HoldingServer server(www.path(), "s0.ts");
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    Saving saving;
    streams::StreamSaver &saver = saving.saver;
    const bool &finished = saving.finished, &saved = saving.saved;
    const QString output = work.filePath("held.mp4");
    // A bound of a few segments' bytes: the rest of those waiting go to the
    // work folder.
    constexpr qint64 kHeld = 24 * 1024;
    saver.setMostHeldBytes(kHeld);
    ASSERT_TRUE(saver.start({.link = server.url("index.m3u8")}, output));

    // While the first segment is held, the others are asked for until the
    // ones that came, with the held one, fill the bound; then no more.
    const auto askedSegments = [&] { return server.asked().filter(".ts").size(); };
    const qsizetype bound = static_cast<qsizetype>(streams::StreamSaver::kMostWaiting);
    EXPECT_TRUE(testsupport::waitUntil([&] { return askedSegments() >= bound; }, 30000))
        << server.asked().join(' ').toStdString();
    testsupport::waitUntil([] { return false; }, 700);
    EXPECT_EQ(askedSegments(), bound) << server.asked().join(' ').toStdString();
    EXPECT_FALSE(finished);
    EXPECT_GT(saver.heldBytes(), 0);
    EXPECT_LE(saver.heldBytes(), kHeld);
    EXPECT_FALSE(QDir(output + ".part.d").entryList({"waiting-*"}, QDir::Files).isEmpty())
        << "what is past the bound waits in the work folder";

    server.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished; }, 60000));
    EXPECT_TRUE(saved) << saver.error().toStdString();
    EXPECT_EQ(saver.piecesDone(), segments);
    EXPECT_NEAR(saver.savedSeconds(), 12.0, 0.5);
    EXPECT_TRUE(QFile::exists(output));
    EXPECT_FALSE(QFileInfo::exists(output + ".part.d"));
    // Each segment was asked for once: nothing was dropped and fetched again.
    EXPECT_EQ(askedSegments(), segments) << server.asked().join(' ').toStdString();
}

// Replies in flight are taken as they arrive: while every segment has come
// only halfway, what the saver holds in memory stays within its bound and
// the rest of the halves wait in the work folder; once they end, the file
// is whole. Segments encrypted with AES-128 are read back to be opened,
// and byte ranges of one file that the server sends whole are cut from it.
TEST(StreamSaver, RepliesInFlightAreHeldOnlyUpToTheBound)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Ffmpeg);
    struct {
        const char *layout;
        QStringList options; // ffmpeg's, for the HLS muxer
    } cases[] = {
        {"segments", {"-hls_segment_filename", "s%d.ts"}},
        {"encrypted", {"-hls_segment_filename", "s%d.ts", "-hls_key_info_file", "key.info"}},
        {"ranges of one file", {"-hls_flags", "single_file"}},
    };
    for (const auto &c : cases) {
        QTemporaryDir www, work;
        QFile key(www.filePath("key.bin")), info(www.filePath("key.info"));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly) && info.open(QIODevice::WriteOnly));
        key.write(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"));
        info.write("key.bin\n" + key.fileName().toUtf8() + "\n");
        key.close();
        info.close();
        QString why;
        ASSERT_TRUE(testsupport::runFfmpeg(www.path(),
                                           QStringList{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "6",
                                                       "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-f",
                                                       "hls", "-hls_time", "1", "-hls_playlist_type", "vod"}
                                               + c.options + QStringList{"index.m3u8"},
                                           &why))
            << why.toStdString();
        const QStringList media = QDir(www.path()).entryList({"*.ts"});
        ASSERT_FALSE(media.isEmpty()) << c.layout;
        qint64 smallest = std::numeric_limits<qint64>::max();
        for (const QString &file : media)
            smallest = std::min(smallest, QFileInfo(www.filePath(file)).size());

        // Everything but the playlist and the key comes halfway, then waits.
        HoldingServer server(www.path(), media.size() == 1 ? "index.ts" : "s", HoldingServer::Hold::Halfway);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        Saving saving;
        streams::StreamSaver &saver = saving.saver;
        // Less than two halves: most of what is in flight cannot stay in memory.
        const qint64 held = std::min<qint64>(smallest, 64 * 1024);
        saver.setMostHeldBytes(held);
        const QString output = work.filePath("halves.mp4");
        ASSERT_TRUE(saver.start({.link = server.url("index.m3u8")}, output));

        const auto spilled = [&] { return QDir(output + ".part.d").entryList({"arriving-*"}, QDir::Files).size(); };
        EXPECT_TRUE(testsupport::waitUntil([&] { return spilled() >= 2; }, 30000))
            << c.layout << ": " << spilled() << " halves in the work folder";
        EXPECT_GT(saver.heldBytes(), 0) << c.layout << ": the halves in memory are counted";
        EXPECT_LE(saver.heldBytes(), held) << c.layout;
        EXPECT_FALSE(saving.finished) << c.layout;

        server.release();
        ASSERT_TRUE(testsupport::waitUntil([&] { return saving.finished; }, 60000)) << c.layout;
        EXPECT_TRUE(saving.saved) << c.layout << ": " << saver.error().toStdString();
        EXPECT_NEAR(saver.savedSeconds(), 6.0, 0.5) << c.layout;
        EXPECT_FALSE(QFileInfo::exists(output + ".part.d")) << c.layout;
    }
}

// A playlist may name no more keys than the bound: past it the save fails
// at once, before any key is asked for.
TEST(StreamSaver, APlaylistWithMoreKeysThanTheBoundFailsAndSaysSo)
{
    QTemporaryDir www, work;
    QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    for (std::size_t i = 0; i <= streams::StreamSaver::kMostKeys; ++i)
        playlist += "#EXT-X-KEY:METHOD=AES-128,URI=\"k" + QByteArray::number(static_cast<qulonglong>(i))
                    + ".bin\"\n#EXTINF:2.0,\ns.ts\n";
    playlist += "#EXT-X-ENDLIST\n";
    QFile file(www.filePath("index.m3u8"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(playlist);
    file.close();

    HoldingServer server(www.path(), {});
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    Saving saving;
    streams::StreamSaver &saver = saving.saver;
    const bool &finished = saving.finished, &saved = saving.saved;
    ASSERT_TRUE(saver.start({.link = server.url("index.m3u8")}, work.filePath("keys.mp4")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished; }, 30000));
    EXPECT_FALSE(saved);
    EXPECT_EQ(saver.error(), QStringLiteral("The playlist %1 names more than 4096 keys").arg(server.url("index.m3u8")));
    EXPECT_EQ(server.asked(), QStringList{"index.m3u8"});
}

// A live playlist served from a folder that holds one real two-second
// segment, s0.ts, and a saver recording it into live.mp4.
class StreamSaverLive : public testing::Test {
protected:
    void SetUp() override
    {
        CLIPSNARE_REQUIRE(testsupport::Tool::Ffmpeg);
        QString why;
        ASSERT_TRUE(testsupport::makeTsSegments(www_.path(), 2, &why)) << why.toStdString();
        ASSERT_TRUE(server_.listen(QHostAddress::LocalHost));
    }
    void publish(const QByteArray &playlist)
    {
        ASSERT_TRUE(testsupport::publishFile(www_.filePath("index.m3u8"), playlist));
    }
    bool start() { return saving_.saver.start({.link = server_.url("index.m3u8")}, work_.filePath("live.mp4")); }
    // Once more segments wait than the bound allows, the recording ends and
    // says so; when what `holding` keeps back has come, the first segment's
    // two seconds are saved.
    void expectEndAtTheBound(HoldingServer &holding)
    {
        ASSERT_TRUE(testsupport::waitUntil([&] { return !saver_.notice().isEmpty(); }, 30000))
            << saver_.error().toStdString();
        EXPECT_EQ(saver_.notice(), QStringLiteral("The live stream lists more than %1 segments not yet fetched: the "
                                                  "recording ends there")
                                       .arg(streams::StreamSaver::kMostQueued));
        holding.release();
        ASSERT_TRUE(testsupport::waitUntil([&] { return saving_.finished; }, 30000));
        EXPECT_TRUE(saving_.saved) << saver_.error().toStdString();
        EXPECT_NEAR(saver_.savedSeconds(), 2.0, 0.2);
    }

    QTemporaryDir www_, work_;
    HoldingServer server_{www_.path(), {}};
    Saving saving_;
    streams::StreamSaver &saver_ = saving_.saver;
};

// A live playlist that lists segments faster than they can be fetched: once
// more than the bound wait to be asked for, the recording ends as if stopped,
// keeps what arrived and says why; the segments being fetched then are gaps.
TEST_F(StreamSaverLive, ALiveStreamThatOutrunsTheBoundEndsAndKeepsWhatArrived)
{
    // The first segment is real; every later one is held back by a server of
    // its own (its own host: the playlist's requests do not queue behind
    // them).
    HoldingServer holding(www_.path(), "held");
    ASSERT_TRUE(holding.listen(QHostAddress("127.0.0.2")));
    const QByteArray heldBase = holding.url("held?n=").toUtf8();
    const std::size_t half = streams::StreamSaver::kMostQueued * 3 / 4;
    const auto playlist = [&](std::size_t from, bool first) {
        QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(from) + "\n";
        if (first)
            text += "#EXTINF:2.0,\ns0.ts\n";
        for (std::size_t i = first ? 1 : 0; i < half; ++i)
            text += "#EXTINF:2.0,\n" + heldBase + QByteArray::number(static_cast<qulonglong>(from) + i) + "\n";
        return text;
    };
    publish(playlist(0, true));
    ASSERT_TRUE(start());
    const auto held = [&] { return holding.asked().size(); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return held() == streams::StreamSaver::kAtOnce; }, 30000));
    EXPECT_TRUE(saver_.live());

    // The next look at the playlist finds as many again: past the bound.
    publish(playlist(half, false));
    ASSERT_NO_FATAL_FAILURE(expectEndAtTheBound(holding));
    EXPECT_EQ(saver_.piecesMissing(), streams::StreamSaver::kAtOnce);
    EXPECT_EQ(held(), streams::StreamSaver::kAtOnce) << "nothing more was asked for after the end";
}

// Segments that wait for a new key count against the same bound: a key that
// keeps the saver waiting while the playlist grows ends the recording too.
TEST_F(StreamSaverLive, SegmentsWaitingForAKeyCountAgainstTheBound)
{
    HoldingServer holding(www_.path(), "slow.key");
    ASSERT_TRUE(holding.listen(QHostAddress("127.0.0.2")));
    const std::size_t half = streams::StreamSaver::kMostQueued * 3 / 4;
    const QByteArray first = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\ns0.ts\n";
    const auto keyed = [&](std::size_t segments) {
        QByteArray text = first + "#EXT-X-KEY:METHOD=AES-128,URI=\"" + holding.url("slow.key").toUtf8() + "\"\n";
        for (std::size_t i = 1; i <= segments; ++i)
            text += "#EXTINF:2.0,\ns" + QByteArray::number(static_cast<qulonglong>(i)) + ".ts\n";
        return text;
    };
    publish(first);
    ASSERT_TRUE(start());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server_.asked().contains("s0.ts"); }, 30000));
    publish(keyed(half));
    ASSERT_TRUE(testsupport::waitUntil([&] { return holding.asked().size() == 1; }, 30000));
    publish(keyed(2 * half));
    ASSERT_NO_FATAL_FAILURE(expectEndAtTheBound(holding));
    EXPECT_EQ(server_.asked().filter(".ts").size(), 1) << "no segment that waited for the key was asked for";
}

// A live stream's new key that cannot be fetched ends the recording there:
// what came before it is kept, and the end says why.
TEST_F(StreamSaverLive, ALiveStreamsNewKeyThatIsMissingEndsTheRecordingAndKeepsWhatCameBefore)
{
    const QByteArray first = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\ns0.ts\n";
    publish(first);
    ASSERT_TRUE(start());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server_.asked().contains("s0.ts"); }, 30000));
    publish(first + "#EXT-X-KEY:METHOD=AES-128,URI=\"missing.key\"\n#EXTINF:2.0,\ns1.ts\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return saving_.finished; }, 30000));
    EXPECT_TRUE(saving_.saved) << saver_.error().toStdString();
    EXPECT_EQ(saver_.notice(), QStringLiteral("The key %1 could not be fetched (HTTP 404): the recording ends there")
                                   .arg(server_.url("missing.key")));
    EXPECT_NEAR(saver_.savedSeconds(), 2.0, 0.2);
    EXPECT_FALSE(server_.asked().contains("s1.ts")) << "a segment whose key is missing is not asked for";
}

} // namespace
