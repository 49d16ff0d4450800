// The saver against hostile manifests and servers on 127.0.0.1 and
// 127.0.0.2: no local file is read into a save, and the browser's
// credentials go only where the browser would send them.
#include "saving.h"

#include "support/media_streams.h"
#include "support/path_server.h"
#include "support/requirements.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every way a manifest can name a local file: the save fails and says why,
// asks for nothing but the web, and no file of the user's reaches the output.
TEST(HostileStreams, NoLocalFileIsReadIntoASave)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Ffmpeg);
    QTemporaryDir www, home, work;
    QString why;
    const QString privateFile = home.filePath("private.ts");
    ASSERT_TRUE(testsupport::makeTsSegments(www.path(), 4, &why)) << why.toStdString();
    ASSERT_TRUE(QFile::copy(www.filePath("s0.ts"), privateFile));
    const QByteArray local = QUrl::fromLocalFile(privateFile).toEncoded();
    testsupport::PathServer server(www.path());
    server.redirect("moved.ts", 302, local);
    struct Case {
        const char *what, *entry;
        QByteArray body;
    };
    const QByteArray head = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    const Case cases[] = {
        {"a segment", "a.m3u8", head + "#EXTINF:2,\n" + local + "\n#EXT-X-ENDLIST\n"},
        {"a segment as data:", "b.m3u8", head + "#EXTINF:2,\ndata:video/mp2t;base64,R0A=\n#EXT-X-ENDLIST\n"},
        {"a map", "c.m3u8", head + "#EXT-X-MAP:URI=\"" + local + "\"\n#EXTINF:2,\ns0.ts\n#EXT-X-ENDLIST\n"},
        {"a key", "d.m3u8",
         head + "#EXT-X-KEY:METHOD=AES-128,URI=\"" + local + "\"\n#EXTINF:2,\ns0.ts\n#EXT-X-ENDLIST\n"},
        {"a variant", "e.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + local + "\n"},
        {"a redirect", "f.m3u8", head + "#EXTINF:2,\nmoved.ts\n#EXT-X-ENDLIST\n"},
        {"a DASH base", "g.mpd",
         "<MPD type=\"static\" mediaPresentationDuration=\"PT2S\"><Period><AdaptationSet mimeType=\"video/mp2t\">"
         "<Representation id=\"v\" bandwidth=\"1\"><BaseURL>"
             + local + "</BaseURL></Representation></AdaptationSet></Period></MPD>"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(write(www.filePath(c.entry), c.body));
        Saving saving;
        const QString output = work.filePath(QString::fromLatin1(c.entry) + ".mp4");
        ASSERT_TRUE(saving.run({.link = QString::fromLatin1(server.url(c.entry))}, output)) << c.what;
        EXPECT_FALSE(saving.saved) << c.what;
        EXPECT_EQ(saving.saver.failure(), streams::StreamSaver::Failure::NotReadable) << c.what;
        EXPECT_TRUE(saving.saver.error().contains("not http or https"))
            << c.what << ": " << saving.saver.error().toStdString();
        EXPECT_FALSE(QFile::exists(output)) << c.what;
    }
}

// A master on 127.0.0.1 whose variant, key and segments lie on 127.0.0.2,
// and a segment that redirects there: the cookie and the authorization
// captured with the master reach 127.0.0.1 only; the referer and the agent
// go everywhere.
TEST(HostileStreams, CredentialsGoOnlyWhereTheBrowserWouldSendThem)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Ffmpeg);
    QTemporaryDir www, work;
    QString why;
    ASSERT_TRUE(testsupport::makeTsSegments(www.path(), 4, &why)) << why.toStdString();
    testsupport::PathServer first(www.path()), second(www.path(), QHostAddress("127.0.0.2"));
    ASSERT_TRUE(second.isListening());
    first.redirect("hop.ts", 307, second.url("s1.ts"));
    ASSERT_TRUE(
        write(www.filePath("master.m3u8"), "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + second.url("v.m3u8") + "\n"));
    ASSERT_TRUE(write(www.filePath("v.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\ns0.ts\n#EXTINF:2,\n"
                                                  + first.url("hop.ts") + "\n#EXT-X-ENDLIST\n"));
    streams::StreamRequest request{.link = QString::fromLatin1(first.url("master.m3u8"))};
    request.fields.referer = "http://127.0.0.1/page";
    request.fields.userAgent = "TestBrowser/1";
    request.fields.fields = {"Cookie: session=secret", "Authorization: Bearer secret", "X-Auth-Token: secret"};
    Saving saving;
    ASSERT_TRUE(saving.run(request, work.filePath("out.mp4")));
    EXPECT_TRUE(saving.saved) << saving.saver.error().toStdString();
    ASSERT_FALSE(second.requests.isEmpty());
    for (const QByteArray &r : second.requests) {
        EXPECT_FALSE(r.contains("secret")) << r.toStdString();
        EXPECT_TRUE(r.contains("Referer: http://127.0.0.1/page")) << r.toStdString();
        EXPECT_TRUE(r.contains("User-Agent: TestBrowser/1")) << r.toStdString();
    }
    ASSERT_EQ(second.requestsFor("s1.ts").size(), 1) << "the redirect was followed";
    for (const QByteArray &r : first.requests)
        EXPECT_TRUE(r.contains("Cookie: session=secret") && r.contains("Authorization: Bearer secret"))
            << r.toStdString();
}

// Links another user planted beside the target are never written through:
// not at FILE.part (libavformat is given the descriptor of a part made new),
// and a work folder FILE.part.d that is not the user's own is refused.
TEST(HostileStreams, NothingPlantedBesideTheTargetIsWrittenThrough)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Ffmpeg);
    QTemporaryDir www, shared, elsewhere;
    QString why;
    ASSERT_TRUE(testsupport::makeTsSegments(www.path(), 4, &why)) << why.toStdString();
    ASSERT_TRUE(write(www.filePath("v.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\ns0.ts\n#EXT-X-ENDLIST\n"));
    testsupport::PathServer server(www.path());
    ::chmod(QFile::encodeName(shared.path()).constData(), 01777);
    const QString precious = elsewhere.filePath("precious");
    ASSERT_TRUE(write(precious, "a file of the victim's"));
    const QString target = shared.filePath("clip.mp4");
    ASSERT_EQ(::symlink(QFile::encodeName(precious).constData(), QFile::encodeName(target + ".part").constData()), 0);
    {
        Saving saving;
        ASSERT_TRUE(saving.run({.link = QString::fromLatin1(server.url("v.m3u8"))}, target));
        EXPECT_TRUE(saving.saved) << saving.saver.error().toStdString();
    }
    QFile kept(precious);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "a file of the victim's");
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(target + ".part"));
    EXPECT_FALSE(QFileInfo::exists(target + ".part.d"));

    // A work folder that is a link to another folder, or open to others.
    const QString second = shared.filePath("second.mp4");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(elsewhere.path()).constData(), QFile::encodeName(second + ".part.d").constData()),
        0);
    const QString third = shared.filePath("third.mp4");
    ASSERT_TRUE(QDir().mkdir(third + ".part.d"));
    ::chmod(QFile::encodeName(third + ".part.d").constData(), 0777);
    for (const QString &output : {second, third}) {
        Saving saving;
        ASSERT_TRUE(saving.run({.link = QString::fromLatin1(server.url("v.m3u8"))}, output));
        EXPECT_FALSE(saving.saved) << output.toStdString();
        EXPECT_EQ(saving.saver.failure(), streams::StreamSaver::Failure::Write);
        EXPECT_TRUE(saving.saver.error().contains("is there and is no private folder of yours"))
            << saving.saver.error().toStdString();
    }
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"precious"});
}

} // namespace
