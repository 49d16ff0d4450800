// HTTPS inside: nginx on 127.0.0.1 with TLS and HTTP/2, curl writing its key
// log as a browser would, clipsnare-cli scan reading lo live or a capture
// file afterwards.
#include "config/setting_keys.h"
#include "support/capture_files.h"
#include "support/loopback.h"
#include "support/media_streams.h"
#include "support/nginx_server.h"
#include "support/qt_printers.h"
#include "support/requirements.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

#include <sys/stat.h>

namespace {

// Runs clipsnare-cli scan against traffic that a local nginx serves and curl or headless Chromium
// fetches, and checks the links it reports and the requests it saves. The fixture starts nginx
// over a temporary web root and gives each test a unique token, so only that test's own links are
// counted. curl() fetches with or without a key log in SSLKEYLOGFILE, and record() captures the
// same traffic with dumpcap into a pcapng file. Live tests start the CLI on lo before any traffic
// and read its JSON lines as they come; capture-file tests record first and scan the file
// afterwards. ScanStreams repeats its stream tests over plain HTTP and over TLS.
const QString kCli = CLIPSNARE_BIN_DIR "/clipsnare-cli";

class ScanTls : public testing::Test {
protected:
    void SetUp() override
    {
        // The test is skipped unless all three tools are installed, before nginx is started.
        CLIPSNARE_REQUIRE(testsupport::Tool::Nginx, testsupport::Tool::Curl, testsupport::Tool::Openssl);
        QFile(www_.filePath("page.html")).open(QIODevice::WriteOnly);
        QString why;
        ASSERT_TRUE(nginx_.start(&why)) << why.toStdString();
        // The token goes into every link, so traffic on lo from other tests or other programs
        // never matches a check.
        token_ = QString::fromStdString(testsupport::uniqueToken());
        // The key log lives in the working directory, and both curl and Chromium append to it.
        keys_ = work_.filePath("keys.log");
    }

    // curl with the key log (or without it), the name resolving to 127.0.0.1.
    void curl(const QStringList &arguments, bool withKeyLog = true)
    {
        // The process is local, so curl's output is dropped once it exits.
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing the variable matters as much as setting it: an inherited SSLKEYLOGFILE would
        // otherwise give secrets to a connection that must have none.
        if (withKeyLog)
            environment.insert("SSLKEYLOGFILE", keys_);
        else
            environment.remove("SSLKEYLOGFILE");
        run.setProcessEnvironment(environment);
        run.start(
            "curl",
            QStringList{"-sk", "-o", "/dev/null", "--resolve",
                        QStringLiteral("%1:%2:127.0.0.1").arg(testsupport::NginxServer::kHost).arg(nginx_.port()),
                        "--resolve",
                        QStringLiteral("%1:%2:127.0.0.1").arg(testsupport::NginxServer::kHost).arg(nginx_.plainPort())}
                + arguments);
        // A curl that hangs fails the test after 20 seconds, but any curl exit status is accepted.
        ASSERT_TRUE(run.waitForFinished(20000));
    }
    // Example: token "abc" and name "x.flv" give the TLS origin followed by "/abc-x.flv".
    QString link(const QString &name) const { return nginx_.origin() + "/" + token_ + "-" + name; }

    // A pcapng file of nginx's traffic on lo while `traffic` runs; empty
    // when dumpcap would not record.
    QString record(const QString &name, const std::function<void()> &traffic)
    {
        const QString capture = work_.filePath(name);
        QProcess dumpcap;
        // The filter covers both nginx ports and every port between them, so TLS and plain
        // requests both land in the one file.
        dumpcap.start("dumpcap", {"-q", "-i", "lo", "-f",
                                  QStringLiteral("tcp portrange %1-%2").arg(nginx_.port()).arg(nginx_.plainPort()),
                                  "-w", capture});
        if (!dumpcap.waitForStarted())
            return {};
        // dumpcap says nothing when it is ready: the file appears.
        QElapsedTimer clock;
        clock.start();
        // waitForFinished(50) serves as a short sleep here. It returns early only if dumpcap dies,
        // and the loop ends after 10 seconds either way.
        while (QFileInfo(capture).size() == 0 && clock.elapsed() < 10000)
            dumpcap.waitForFinished(50);
        traffic();
        // This one-second wait lets dumpcap write the last packets before SIGTERM asks it to close
        // the file.
        dumpcap.waitForFinished(1000);
        ::kill(static_cast<pid_t>(dumpcap.processId()), SIGTERM);
        // An empty string also means dumpcap did not exit within 10 seconds of SIGTERM, so a file
        // that may be incomplete is never scanned.
        return dumpcap.waitForFinished(10000) ? capture : QString();
    }

    QTemporaryDir www_, work_;
    // nginx_ is declared after www_, and members are initialised in declaration order, so
    // www_.path() already names the directory when nginx_ is built.
    testsupport::NginxServer nginx_{www_.path(), {}, {}, testsupport::MediaStreams::nginxLocations()};
    QString token_, keys_;
};

TEST_F(ScanTls, LiveEverySuiteBothHttpVersionsAndLargeRequests)
{
    QProcess cli;
    const QString saved = work_.filePath("requests");
    QDir().mkpath(saved);
    // The CLI reads lo live, decrypts with the key log, prints one JSON object per offer, saves
    // each replayable request under saved, and prints counts on stderr.
    cli.start(kCli, {"scan", "-i", "lo", "--keylog", keys_, "--json", "--save-requests", saved, "--stats"});
    ASSERT_TRUE(cli.waitForStarted());

    std::vector<QJsonObject> offers;
    // Lines whose link lacks the token are dropped, so offers only ever holds this test's links.
    auto read = [&](int waitMs) {
        cli.waitForReadyRead(waitMs);
        while (cli.canReadLine()) {
            const QJsonObject line = QJsonDocument::fromJson(cli.readLine()).object();
            if (line.value("link").toString().contains(token_))
                offers.push_back(line);
        }
    };
    auto seen = [&](const QString &link) {
        return std::any_of(offers.begin(), offers.end(), [&](const QJsonObject &o) { return o.value("link") == link; });
    };
    // Until the scan reports: the capture and the key log are open then.
    QElapsedTimer clock;
    clock.start();
    // Each round fetches a new probe name. A probe sent before the capture was open is then never
    // waited for, and the loop ends once any probe is reported or after 20 seconds.
    for (int n = 0; !seen(link(QStringLiteral("probe%1.flv").arg(n - 1))) && clock.elapsed() < 20000; ++n) {
        curl({"--http1.1", link(QStringLiteral("probe%1.flv").arg(n))});
        read(300);
        if (std::any_of(offers.begin(), offers.end(),
                        [&](const QJsonObject &o) { return o.value("link").toString().contains("probe"); }))
            break;
    }
    // No offer at all means the scan never saw traffic, and its stderr tells why.
    ASSERT_FALSE(offers.empty()) << cli.readAllStandardError().toStdString();

    struct Case {
        QString name;
        QStringList options;
    };
    // About 100 KB of fields, as a page with many cookies sends: more than
    // one record and one segment. curl sends at most 64 KiB of fields over
    // HTTP/2: half as much there, still several records.
    QStringList big, half;
    // Indexes 0 to 5 go to half and 6 to 11 go to big. After the append below, big holds all 12
    // headers of 8000 bytes each (about 96 KB) and half holds 6 (about 48 KB).
    for (int i = 0; i < 12; ++i)
        (i < 6 ? half : big) << "-H" << QStringLiteral("X-Pad-%1: %2").arg(i).arg(QString(8000, 'p'));
    big += half;
    // The cases cover TLS 1.3 and 1.2, each with AES-128 or AES-256 GCM and ChaCha20-Poly1305,
    // over HTTP/1.1 and HTTP/2, plus the large header sets.
    const std::vector<Case> cases = {
        {"h2-tls13.flv", {"--http2", "--tlsv1.3"}},
        {"aes256-tls13.flv", {"--http1.1", "--tlsv1.3", "--tls13-ciphers", "TLS_AES_256_GCM_SHA384"}},
        {"chacha-tls13.flv", {"--http1.1", "--tlsv1.3", "--tls13-ciphers", "TLS_CHACHA20_POLY1305_SHA256"}},
        {"aes128-tls12.flv", {"--http1.1", "--tls-max", "1.2", "--ciphers", "ECDHE-ECDSA-AES128-GCM-SHA256"}},
        {"aes256-tls12.flv", {"--http2", "--tls-max", "1.2", "--ciphers", "ECDHE-ECDSA-AES256-GCM-SHA384"}},
        {"chacha-tls12.flv", {"--http1.1", "--tls-max", "1.2", "--ciphers", "ECDHE-ECDSA-CHACHA20-POLY1305"}},
        {"large-h1.flv", QStringList{"--http1.1"} + big},
        {"large-h2.flv", QStringList{"--http2"} + half},
    };
    for (const Case &c : cases)
        curl(c.options + QStringList{link(c.name)});
    // Two requests on one HTTP/2 connection: the second's fields come from
    // the dynamic table.
    curl({"--http2", "-H", "Cookie: session=" + token_, link("first.flv"), link("second.flv")});
    // No secrets for this one: no link, no crash.
    curl({"--http1.1", link("nokeys.flv")}, false);

    // Probes and nokeys.flv are left out of the expected links: probes are skipped below and
    // nokeys must never appear.
    std::vector<QString> expected;
    for (const Case &c : cases)
        expected.push_back(link(c.name));
    expected.push_back(link("first.flv"));
    expected.push_back(link("second.flv"));
    // The wait ends as soon as every expected link has been seen, or after 40 seconds counted from
    // the first probe.
    while (clock.elapsed() < 40000
           && !std::all_of(expected.begin(), expected.end(), [&](const QString &l) { return seen(l); }))
        read(300);
    // This last read gives a late or wrong offer such as nokeys.flv time to arrive before the
    // checks run.
    read(1500); // time for a wrong link to show
    ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
    ASSERT_TRUE(cli.waitForFinished(10000));
    // Lines written just before the CLI exited are still in the buffer, and read(0) collects them.
    read(0);
    // The CLI prints its statistics on stderr once it has ended, so stderr is read only after
    // SIGTERM and exit.
    const QString errors = QString::fromLocal8Bit(cli.readAllStandardError());

    for (const QString &l : expected)
        EXPECT_TRUE(seen(l)) << l.toStdString() << "\n" << errors.toStdString();
    EXPECT_FALSE(seen(link("nokeys.flv")));
    for (const QJsonObject &offer : offers) {
        if (offer.value("link").toString().contains("probe"))
            continue;
        // Every non-probe offer must be a forced, replayable one that carries the path of its
        // saved request.
        EXPECT_EQ(offer.value("label"), "Forced Mode !");
        EXPECT_TRUE(offer.value("replay").toBool());
        // The request saved for replay, for the user's eyes only.
        const QString file = offer.value("request").toString();
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0) << file.toStdString();
        // Only the owner may read or write a saved request, because it holds the user's headers
        // and cookies.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        QFile request(file);
        ASSERT_TRUE(request.open(QIODevice::ReadOnly));
        const QByteArray text = request.readAll();
        // The saved text is an HTTP/1-style request line even for HTTP/2 requests, and its Host
        // header carries the port.
        EXPECT_TRUE(text.startsWith("GET /" + token_.toUtf8())) << text.left(200).toStdString();
        EXPECT_TRUE(text.contains("Host: media.example.test:"));
        if (offer.value("link").toString().endsWith("second.flv")) {
            // The cookie sent on second.flv must come out decoded in its saved request. This shows
            // that a field coming from the HTTP/2 dynamic table was resolved.
            EXPECT_TRUE(text.contains("Cookie: session=" + token_.toUtf8()));
        }
    }
    // Each TLS connection followed is counted once by how it ended: the
    // counts add up.
    const QRegularExpressionMatch counts =
        QRegularExpression("TLS connections followed (\\d+): decrypted (\\d+), without secrets (\\d+), given up "
                           "(\\d+), not decryptable (\\d+)")
            .match(errors);
    ASSERT_TRUE(counts.hasMatch()) << errors.toStdString();
    // At least 9 connections were decrypted: the 8 cases and the one connection carrying first and
    // second. Probe connections can raise the count, hence >=.
    EXPECT_GE(counts.captured(2).toInt(), 9);
    // nokeys.flv is the connection that had no secrets.
    EXPECT_GE(counts.captured(3).toInt(), 1);
    // Every connection ends in exactly one of the four outcomes, so the four counts must add up to
    // the total.
    EXPECT_EQ(counts.captured(1).toInt(), counts.captured(2).toInt() + counts.captured(3).toInt()
                                              + counts.captured(4).toInt() + counts.captured(5).toInt())
        << errors.toStdString();
    // Lines of an NSS key log begin with CLIENT_, so this checks that no secret reaches stderr.
    EXPECT_FALSE(errors.contains("CLIENT_")); // nothing of the key log is ever printed
}

// A capture file: the key log given, or carried inside the pcapng file.
TEST_F(ScanTls, CaptureFileWithTheKeyLogOrItsOwnSecrets)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Dumpcap, testsupport::Tool::Editcap);
    // Three connections are recorded: HTTP/2 over TLS 1.3, HTTP/1.1 over TLS 1.2, and one without
    // secrets.
    const QString capture = record("tls.pcapng", [&] {
        curl({"--http2", link("file-h2.flv")});
        curl({"--http1.1", "--tls-max", "1.2", link("file-tls12.flv")});
        curl({"--http1.1", link("file-nokeys.flv")}, false);
    });
    ASSERT_FALSE(capture.isEmpty());

    // The test's host is a video host here: an encrypted connection to it is
    // told, unless it was decrypted.
    const QString deployment = work_.filePath("deployment.ini");
    QFile ini(deployment);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // With this deployment file, an encrypted connection to example.test that cannot be decrypted
    // produces an "HTTPS" line naming its host.
    ini.write("[Encrypted]\nHosts=example.test\n");
    ini.close();
    auto scan = [&](const QStringList &arguments) {
        QProcess cli;
        cli.start(kCli, QStringList{"scan", "--stats", "--deployment", deployment} + arguments);
        // The pair of stdout and exit status lets each scan be checked in a single comparison.
        cli.waitForFinished(30000);
        return std::make_pair(QString::fromUtf8(cli.readAllStandardOutput()), cli.exitCode());
    };
    // The connection without secrets is the only one told as encrypted.
    const QString expected = "Forced Mode !\t" + link("file-h2.flv") + "\nForced Mode !\t" + link("file-tls12.flv")
                             + "\nHTTPS\tmedia.example.test\n";
    // Both decrypted links are listed in order, and the nokeys connection is the only one reported
    // as HTTPS.
    EXPECT_EQ(scan({"-r", capture, "--keylog", keys_}), std::make_pair(expected, 0));
    // Without the key log: nothing inside, the host told once.
    EXPECT_EQ(scan({"-r", capture}), std::make_pair(QString("HTTPS\tmedia.example.test\n"), 0));

    const QString withSecrets = work_.filePath("with-secrets.pcapng");
    // editcap stores the key log inside a copy of the capture, so this scan, given no --keylog,
    // must decrypt just as the one above did.
    ASSERT_EQ(QProcess::execute("editcap", {"--inject-secrets", "tls," + keys_, capture, withSecrets}), 0);
    EXPECT_EQ(scan({"-r", withSecrets}), std::make_pair(expected, 0));
}

// A real browser: headless Chromium writing its key log, loading a page
// whose video is an FLV file. The link is found live, with the headers the
// browser sent kept for replay.
TEST_F(ScanTls, HeadlessChromiumVideoOnAnHttpsPage)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    CLIPSNARE_REQUIRE(testsupport::Tool::Chromium);
    QFile page(www_.filePath(token_ + ".html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The video path carries the token, so the link expected is link("browser.flv").
    page.write("<!doctype html><html><body><video src=\"/" + token_.toUtf8()
               + "-browser.flv\" preload=\"auto\" autoplay muted></video></body></html>");
    page.close();

    const QString saved = work_.filePath("requests");
    QDir().mkpath(saved);
    QProcess cli;
    // No --stats here: only the offer and its saved request are checked.
    cli.start(kCli, {"scan", "-i", "lo", "--keylog", keys_, "--json", "--save-requests", saved});
    ASSERT_TRUE(cli.waitForStarted());
    // The capture opens within a moment; the browser's own start takes longer.
    QJsonObject offer;
    QElapsedTimer clock;
    clock.start();
    // Up to five browser runs, each followed by three seconds of reading. A run that started
    // before the capture was open is simply repeated.
    for (int attempt = 0; offer.isEmpty() && attempt < 5; ++attempt) {
        QProcess browser;
        browser.start(chromium,
                      {"--headless=new", "--no-sandbox", "--ignore-certificate-errors", "--disable-gpu",
                       "--no-first-run", "--ssl-key-log-file=" + keys_, "--user-data-dir=" + work_.filePath("profile"),
                       "--host-resolver-rules=MAP media.example.test 127.0.0.1",
                       "--autoplay-policy=no-user-gesture-required", "--virtual-time-budget=3000", "--dump-dom",
                       nginx_.origin() + "/" + token_ + ".html"});
        browser.waitForFinished(60000);
        // The timer starts invalid, so at least one read pass is made after each browser run
        // before the three-second limit applies.
        for (QElapsedTimer wait; !wait.isValid() || (offer.isEmpty() && wait.elapsed() < 3000);) {
            if (!wait.isValid())
                wait.start();
            cli.waitForReadyRead(200);
            while (cli.canReadLine()) {
                const QJsonObject line = QJsonDocument::fromJson(cli.readLine()).object();
                if (line.value("link").toString().contains(token_))
                    offer = line;
            }
        }
    }
    ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
    cli.waitForFinished(10000);
    ASSERT_FALSE(offer.isEmpty()) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(offer.value("link").toString(), link("browser.flv"));
    QFile request(offer.value("request").toString());
    ASSERT_TRUE(request.open(QIODevice::ReadOnly));
    const QByteArray text = request.readAll();
    // The saved request carries the headers the browser itself sent, including Referer set to the
    // page that embedded the video.
    EXPECT_TRUE(text.contains("\r\nUser-Agent: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("\r\nReferer: " + nginx_.origin().toUtf8() + "/" + token_.toUtf8() + ".html"))
        << text.toStdString();
}

// Streams read from a capture file, plain and inside TLS: a master playlist,
// its media playlist and segments are one offer; a file fetched in two
// ranges is one; a DRM playlist is named as protected.
class ScanStreams : public ScanTls, public testing::WithParamInterface<bool> {};

TEST_P(ScanStreams, StreamsAreOfferedOnceEach)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Dumpcap);
    // The parameter is false for plain HTTP and true for HTTPS; see the instantiation below.
    const bool tls = GetParam();
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(www_.filePath(name)).path());
        QFile file(www_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QString t = token_;
    // The master lists one variant at 2000000 bit/s and 1280x720, which the JSON later reports as
    // "1280x720, 2000 kbit/s".
    write(t + "/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720\nhigh/index.m3u8\n");
    // Two 4-second segments give the media playlist its reported duration of 8.0.
    write(t + "/high/index.m3u8", "#EXTM3U\n#EXTINF:4,\ns0.ts\n#EXTINF:4,\ns1.ts\n#EXT-X-ENDLIST\n");
    // Each segment is 20 MPEG-TS packets of 188 bytes, each starting with the sync byte 0x47.
    QByteArray ts(188 * 20, '\xff');
    for (int i = 0; i < 20; ++i)
        ts[188 * i] = 0x47;
    write(t + "/high/s0.ts", ts);
    write(t + "/high/s1.ts", ts);
    // The first 8 bytes form a 24-byte (0x18) "ftyp" box header, so the 200000-byte file looks
    // like MP4.
    QByteArray mp4(200000, '\0');
    mp4[3] = 0x18;
    mp4.replace(4, 4, "ftyp");
    write(t + "/clip.mp4", mp4);
    write(t + "/drm.m3u8",
          "#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
          "#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n");

    // The same path layout is served and fetched over TLS or over plain HTTP, depending on the
    // parameter.
    const QString base = (tls ? nginx_.origin() : nginx_.plainOrigin()) + "/" + t;
    const QString capture = record("streams.pcapng", [&] {
        // One HTTP/2 connection fetches master, media playlist and both segments; together they
        // must yield a single HLS offer.
        curl({"--http2", base + "/master.m3u8", base + "/high/index.m3u8", base + "/high/s0.ts", base + "/high/s1.ts"});
        // Two 1 KiB ranges of clip.mp4 over separate connections must yield one MP4 offer.
        curl({"--http1.1", "-r", "0-1023", base + "/clip.mp4"});
        curl({"--http1.1", "-r", "1024-2047", base + "/clip.mp4"});
        curl({"--http2", base + "/drm.m3u8"});
    });
    ASSERT_FALSE(capture.isEmpty());
    const QStringList scan =
        tls ? QStringList{"scan", "-r", capture, "--keylog", keys_} : QStringList{"scan", "-r", capture};

    QProcess cli;
    cli.start(kCli, scan);
    ASSERT_TRUE(cli.waitForFinished(30000));
    // Plain output has one tab-separated line per offer: master, MP4, then the DRM playlist named
    // as protected.
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()),
              "HLS Stream\t" + base + "/master.m3u8\nMP4 Video\t" + base + "/clip.mp4\n"
                  + "HLS Stream (protected: cannot be saved)\t" + base + "/drm.m3u8\n");

    cli.start(kCli, scan + QStringList{"--json"});
    ASSERT_TRUE(cli.waitForFinished(30000));
    const QList<QByteArray> lines = cli.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), 3);
    const QJsonObject hls = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(hls.value("kind"), "hls");
    EXPECT_EQ(hls.value("variant"), "1280x720, 2000 kbit/s");
    // Its playlist passed: the variant played, and the length.
    const QJsonObject chosen = QJsonDocument::fromJson(lines[1]).object();
    // The second JSON line updates the master's offer with what its media playlist showed, and is
    // keyed by the master's link.
    EXPECT_EQ(chosen.value("update"), true);
    EXPECT_EQ(chosen.value("link"), base + "/master.m3u8");
    EXPECT_EQ(chosen.value("duration").toDouble(), 8.0);
    const QJsonObject mp4Offer = QJsonDocument::fromJson(lines[2]).object();
    EXPECT_EQ(mp4Offer.value("kind"), "video");
    // The size reported is the whole file's 200000 bytes, though only 2048 bytes were fetched.
    EXPECT_EQ(mp4Offer.value("size").toInteger(), 200000);

    // The stored switches: streams off, then media files off.
    config::WriteSetting(config::SettingKey::MonitorStreams, "0");
    cli.start(kCli, scan);
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()), "MP4 Video\t" + base + "/clip.mp4\n");
    // Streams are switched back on, so only the media switch decides the last result.
    config::WriteSetting(config::SettingKey::MonitorStreams, "1");
    config::WriteSetting(config::SettingKey::MonitorMedia, "0");
    cli.start(kCli, scan);
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_FALSE(cli.readAllStandardOutput().contains("MP4 Video"));
}

// Streams made by ffmpeg as sites serve them, fetched as a player fetches
// them (manifests compressed when the server compresses them): one line per
// stream, none for a playlist under its master, a segment, an
// initialisation section or a range of a file.
TEST_P(ScanStreams, FfmpegStreamsAreOfferedOnceEach)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Dumpcap);
    const bool tls = GetParam();
    QString why;
    ASSERT_TRUE(testsupport::MediaStreams::make(www_.path(), &why)) << why.toStdString();
    const QString base = tls ? nginx_.origin() : nginx_.plainOrigin();
    const QString capture = record("ffmpeg-streams.pcapng", [&] {
        // Each stream's entry is fetched first, then its other fetches in order, as a player would
        // request them.
        for (const testsupport::MediaStream &stream : testsupport::MediaStreams::all())
            for (const QString &fetch : QStringList{stream.entry} + stream.fetches) {
                // A fetch is "path" or "path name=range". For example, "hls/s.ts bytes=0-99" gives
                // the path "hls/s.ts" and the range "0-99"; with no space the range is empty.
                const QString path = fetch.section(' ', 0, 0), range = fetch.section(' ', 1).section('=', 1);
                QStringList arguments{"--compressed", tls ? "--http2" : "--http1.1", base + "/" + path};
                if (!range.isEmpty())
                    arguments << "-r" << range;
                curl(arguments);
            }
    });
    ASSERT_FALSE(capture.isEmpty());
    QProcess cli;
    cli.start(kCli, tls ? QStringList{"scan", "-r", capture, "--keylog", keys_, "--json"}
                        : QStringList{"scan", "-r", capture, "--json"});
    ASSERT_TRUE(cli.waitForFinished(30000));
    QStringList got;
    for (const QByteArray &line : cli.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Each JSON line is reduced to "label | path | duration | variant | size". Update lines
        // show "update", and a missing duration or size shows "-".
        got << QStringList{o.value("update").toBool() ? "update" : o.value("label").toString(),
                           o.value("link").toString().mid(base.size() + 1),
                           o.value("duration").isUndefined() ? "-" : QString::number(o.value("duration").toDouble()),
                           o.value("variant").toString(),
                           o.value("size").isUndefined() ? "-" : QString::number(o.value("size").toInteger())}
                   .join(" | ");
    }
    // The MP4 file is produced by MediaStreams::make, so its expected size is read from disk.
    const QString mp4Size = QString::number(QFileInfo(www_.filePath("clip.mp4")).size());
    // A stream's media playlists, segments, initialisation sections and ranges add no lines, so
    // each stream appears once, plus one update line for each HLS master whose playlist was seen.
    EXPECT_EQ(got, (QStringList{
                       "HLS Stream | hls/master.m3u8 | - | 320x240, 133 kbit/s | -",
                       "update | hls/master.m3u8 | 6 | 320x240, 133 kbit/s | -",
                       "HLS Stream | fmp4/master.m3u8 | - | 320x240, 133 kbit/s | -",
                       "update | fmp4/master.m3u8 | 6 | 320x240, 133 kbit/s | -",
                       "DASH Stream | dash/manifest.mpd | 6 | 320x240, 56 kbit/s | -",
                       "DASH Stream | dashlist/manifest.mpd | 6 | 320x240, 56 kbit/s | -",
                       "MP4 Video | clip.mp4 | - |  | " + mp4Size,
                       "HLS Stream | noext/stream | - | 320x240, 133 kbit/s | -",
                       "HLS Stream | br/master.m3u8 | - | 320x240, 133 kbit/s | -",
                       "HLS Stream (protected: cannot be saved) | drm/master.m3u8 | - | 320x240, 133 kbit/s | -",
                   }))
        << cli.readAllStandardError().toStdString() << nginx_.requests().toStdString();
}

// The parameter names make the two runs show as Plain and Https.
INSTANTIATE_TEST_SUITE_P(Scan, ScanStreams, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Https" : "Plain"; });

TEST(ScanTlsUsage, AKeyLogThatCannotBeReadFailsBeforeTheCapture)
{
    QTemporaryDir dir;
    QProcess cli;
    // Neither file exists. Exit status 3 and a message naming the key log show that the key log is
    // checked before the capture is opened.
    cli.start(kCli, {"scan", "-r", dir.filePath("none.pcap"), "--keylog", dir.filePath("missing.log")});
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 3);
    EXPECT_TRUE(cli.readAllStandardError().contains("missing.log"));

    // A directory given as the key log fails the same way, with its own message.
    cli.start(kCli, {"scan", "-r", dir.filePath("none.pcap"), "--keylog", dir.path()});
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 3);
    EXPECT_TRUE(cli.readAllStandardError().contains("not a regular file"));
}

// The key log decrypts everything the browser sends: one that other users
// can read is said, by its path alone.
TEST(ScanTlsUsage, AKeyLogOthersCanReadIsWarnedOf)
{
    QTemporaryDir dir;
    const QString keyLog = dir.filePath("keys.log");
    QFile file(keyLog);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A line in key-log form lets the test check that the file's contents are never echoed.
    file.write("CLIENT_RANDOM 00 11\n");
    file.close();
    // An empty capture, so each scan ends at once with status 0.
    ASSERT_TRUE(testsupport::writeCaptureFile(dir.filePath("empty.pcap"), {}));
    struct Case {
        QFileDevice::Permissions permissions;
        bool warned;
    };
    // Owner-only access gives no warning; read access for the group or for others does.
    const Case cases[] = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner, false},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup, true},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther, true},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(QFile::setPermissions(keyLog, c.permissions));
        QProcess cli;
        // --no-config keeps stored settings from changing the outcome.
        cli.start(kCli, {"scan", "-r", dir.filePath("empty.pcap"), "--keylog", keyLog, "--no-config"});
        ASSERT_TRUE(cli.waitForFinished(10000));
        const QString errors = QString::fromLocal8Bit(cli.readAllStandardError());
        EXPECT_EQ(cli.exitCode(), 0) << errors.toStdString();
        // The warning names the key log by its path and nothing else.
        EXPECT_EQ(errors.contains("warning: other users can read the key log " + keyLog), c.warned)
            << errors.toStdString();
        EXPECT_FALSE(errors.contains("CLIENT_RANDOM"));
    }
}

} // namespace
