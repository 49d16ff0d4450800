// The downloader against real servers on 127.0.0.1.
#include "config/own_connections.h"
#include "downloads/download_client.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/scripted_server.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using testsupport::Script;
using testsupport::ScriptedServer;
using testsupport::Step;

struct Outcome {
    downloads::DownloadState state = downloads::DownloadState::Idle;
    QString status;
    QByteArray file;
    QStringList messages;
    downloads::DownloadStatus view;
    downloads::DownloadFailure failure;
    qint64 contentLength = 0;
    bool started = false;
};

// Runs one download to its end (or 10 s) and reads back the file (from
// `outputPath` when given; it is not read back then).
Outcome download(const QByteArray &url,
                 std::function<void(downloads::DownloadClient &, downloads::DownloadRequest &)> setUp = {},
                 const QString &outputPath = {})
{
    QTemporaryDir dir;
    const QString target = outputPath.isEmpty() ? dir.filePath("out.bin") : outputPath;
    downloads::PartFile file(target);
    file.open(nullptr);
    config::OwnConnections own;
    downloads::DownloadClient client(own);
    downloads::DownloadRequest request{QString::fromLatin1(url)};
    if (setUp)
        setUp(client, request);
    Outcome o;
    QObject::connect(&client, &downloads::DownloadClient::message, [&](const QString &m) { o.messages << m; });
    QEventLoop loop;
    QObject::connect(&client, &downloads::DownloadClient::ended, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    o.started = client.start(request, &file);
    if (o.started)
        loop.exec();
    // These reads happen whether the loop ended on `ended` or on the 10 s timer, so a hung
    // download shows up as a wrong state or status rather than a hang.
    o.state = client.state();
    o.status = client.status().status;
    o.view = client.status();
    o.failure = client.failure();
    o.contentLength = client.contentLength();
    if (!outputPath.isEmpty())
        return o;
    // A whole file is in place; what a failure left is in the part file.
    QFile readBack(QFile::exists(target) ? target : file.path());
    readBack.open(QIODevice::ReadOnly);
    o.file = readBack.readAll();
    return o;
}

QByteArray binaryBody(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return b;
}

// Success status text; the case tables compare against it to tell whether a download should end
// Done or Failed.
const QString kDone = "Status: Download Done, PCLD";

// Checks the exact bytes the client builds from a plain URL. The path and query pass through
// unchanged, and Host carries no port even though the server listens on a random one. The expected
// text ends with one more CRLF after the blank line that closes the header.
TEST(DownloadClient, BuiltRequestCarriesTheMarkerAndNoPort)
{
    // Each inner list is the script for one incoming connection; a single script here serves the
    // only request.
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\n\r\nx")}});
    const Outcome o = download(server.url("/v/a.flv?id=7&x=y"));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0],
              "GET /v/a.flv?id=7&x=y HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
              "Accept-Encoding: binary\r\nUser-Agent: Clipsnare/1.00\r\nDemon: Quillbox#id52840\r\nConnection: "
              "close\r\n\r\n\r\n");
    EXPECT_EQ(o.status, kDone);
}

// A replayed request goes out byte for byte, plus the trailing CRLFs. Following a redirect then
// builds a fresh HTTP/1.0 request that keeps only the browser's User-Agent from the capture.
TEST(DownloadClient, ReplayedRequestReachesTheServerUnchanged)
{
    const QByteArray captured = "GET /watch/v.flv HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: s=1\r\nUser-Agent: B\r\n\r\n";
    // Declared first so that its URL, and so its port, can be written into the redirect script
    // below.
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\n\r\nbody")}});
    // The redirect must name the server's own port, known only now.
    ScriptedServer real({
        {Step::send("HTTP/1.1 302 Found\r\nLocation: " + server.url("/next") + "\r\n\r\n")},
    });
    // The path `/ignored` never reaches the server, because a replay sends its own request line;
    // only the host and port of this URL are used.
    const Outcome o = download(
        real.url("/ignored"), [&](downloads::DownloadClient &, downloads::DownloadRequest &r) { r.replay = captured; });
    ASSERT_EQ(real.requests.size(), 1);
    EXPECT_EQ(real.requests[0], captured + "\r\n\r\n\r\n");
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].startsWith("GET /next HTTP/1.0\r\n")) << "a redirect sends a built request";
    EXPECT_TRUE(server.requests[0].contains("Demon: Quillbox#id52840"));
    EXPECT_TRUE(server.requests[0].contains("\r\nUser-Agent: B\r\n")) << "the browser's agent, after a redirect too";
    EXPECT_FALSE(server.requests[0].contains("Cookie")) << "the captured request's fields stay with it";
    EXPECT_EQ(o.file, "body");
}

// One table row: the server script, the bytes expected on disk, the final status, and the length
// the client reports. `why` labels each failed expectation.
struct BodyCase {
    const char *why;
    Script script;
    QByteArray file;
    QString status;
    qint64 contentLength;
};

// Every case must end Done with the file equal to the body. A reported length of -1 means a header
// came but announced no length. The case with no status line reports 0 instead.
TEST(DownloadClient, BodiesArriveByteForByte)
{
    // 300000 bytes sent as three 100000-byte pieces 20 ms apart, so the body spans several reads.
    const QByteArray big = binaryBody(300000);
    // Notable rows: a body longer than Content-Length 2 is cut to "lo"; a repeated equal length
    // ("3" and "3, 3") is accepted. A reply with no status line is saved whole, NUL and 0xFF
    // included, because the client treats all of it as body.
    const std::vector<BodyCase> cases = {
        {"length known, body in the header read",
         {Step::send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789")},
         "0123456789",
         kDone,
         10},
        {"no length, body in many pieces",
         {Step::send("HTTP/1.0 200 OK\r\nServer: t\r\n\r\n"), Step::pause(20), Step::send(big.left(100000)),
          Step::pause(20), Step::send(big.mid(100000, 100000)), Step::pause(20), Step::send(big.mid(200000))},
         big,
         kDone,
         -1},
        {"header split over reads",
         {Step::send("HT"), Step::pause(30), Step::send("TP/1.0 200 OK\r\nContent-Le"), Step::pause(30),
          Step::send("ngth: 5\r\n\r"), Step::pause(30), Step::send("\nhello")},
         "hello",
         kDone,
         5},
        {"a body read that begins with HTTP",
         {Step::send("HTTP/1.0 200 OK\r\nContent-Length: 24\r\n\r\n"), Step::pause(30),
          Step::send("HTTP is part of the body")},
         "HTTP is part of the body",
         kDone,
         24},
        {"lower-case content-length", {Step::send("HTTP/1.0 200 OK\r\ncontent-length: 3\r\n\r\nabc")}, "abc", kDone, 3},
        {"longer body than announced: the rest is no part of it",
         {Step::send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nlonger")},
         "lo",
         kDone,
         2},
        {"the same length twice",
         {Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 3, 3\r\n\r\nabc")},
         "abc",
         kDone,
         3},
        {"no status line: all of it is body",
         {Step::send(QByteArray("garbage\x00\xff bytes", 15))},
         QByteArray("garbage\x00\xff bytes", 15),
         kDone,
         0},
        {"header and no body", {Step::send("HTTP/1.0 200 OK\r\n\r\n")}, "", kDone, -1},
    };
    // Each case gets its own server, so requests from one case never reach another's script.
    for (const BodyCase &c : cases) {
        ScriptedServer server({c.script});
        const Outcome o = download(server.url("/f"));
        EXPECT_EQ(o.file, c.file) << c.why;
        EXPECT_EQ(o.status, c.status) << c.why;
        EXPECT_EQ(o.contentLength, c.contentLength) << c.why;
        EXPECT_EQ(o.state, downloads::DownloadState::Done) << c.why;
    }
}

// Error replies end Failed with a status built from the code. A known code gets a text; 599 shows
// the code and the first word of its reason ("599 Odd"). A missing code shows "( )". The early
// close keeps the 40 bytes that arrived.
TEST(DownloadClient, FailuresShowAStatusAndKeepTheBytes)
{
    // The 404 body "sorry" is not saved. The 70000-byte header line followed by a stall shows the
    // client gives up on a header of that size without waiting for the connection to end.
    const std::vector<BodyCase> cases = {
        {"404", {Step::send("HTTP/1.0 404 Not Found\r\n\r\nsorry")}, "", "Error: File not found", 0},
        {"500",
         {Step::send("HTTP/1.0 500 Internal Server Error\r\n\r\n")},
         "",
         "Error: Internal Server Error (HTTP 500)",
         0},
        {"403", {Step::send("HTTP/1.1 403 Nope\r\n\r\n")}, "", "Error: Forbidden (HTTP 403)", 0},
        {"a code without a meaning",
         {Step::send("HTTP/1.1 599 Odd Thing\r\n\r\n")},
         "",
         "Error: Unknown Status (599 Odd)",
         0},
        {"no code", {Step::send("HTTP\r\n\r\n")}, "", "Error: Unknown Status ( )", 0},
        {"early close",
         {Step::send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n"), Step::send(QByteArray(40, 'a')), Step::close()},
         QByteArray(40, 'a'),
         "Error: Connection closed early, 40 of 100 bytes received",
         100},
        {"closed inside the header",
         {Step::send("HTTP/1.0 200 OK\r\nContent-"), Step::close()},
         "",
         "Error: Connection closed inside the response header",
         0},
        {"huge header",
         {Step::send("HTTP/1.0 200 OK\r\nX: " + QByteArray(70000, 'x')), Step::stall()},
         "",
         "Error: Response header too large",
         0},
    };
    // Unlike the body cases, contentLength is not checked here.
    for (const BodyCase &c : cases) {
        ScriptedServer server({c.script});
        const Outcome o = download(server.url("/f"));
        EXPECT_EQ(o.status, c.status) << c.why;
        EXPECT_EQ(o.file, c.file) << c.why;
        EXPECT_EQ(o.state, downloads::DownloadState::Failed) << c.why;
    }
}

// None of these may end as a finished download: each would leave the user
// with a short or empty file that looks complete.
TEST(DownloadClient, CutOrEmptyRepliesAreFailures)
{
    // 50000 bytes of the same pattern, sent before a reset.
    const QByteArray half = binaryBody(50000);
    // With no Content-Length, a reset cannot be told from the end of the body, so it must fail;
    // the 50000 bytes stay on disk and the length stays -1. A 302 with no Location does not save
    // its HTML body.
    const std::vector<BodyCase> cases = {
        {"a reset in a body without a length",
         {Step::send("HTTP/1.0 200 OK\r\n\r\n"), Step::send(half), Step::pause(50), Step::reset()},
         half,
         "Error: The server reset the connection after 50000 bytes",
         -1},
        {"a reset inside the header",
         {Step::send("HTTP/1.0 200 OK\r\nX"), Step::pause(50), Step::reset()},
         "",
         "Error: The server reset the connection after 0 bytes",
         0},
        {"nothing at all", {Step::close()}, "", "Error: The server closed the connection without a reply", 0},
        {"a 302 without Location, with a body",
         {Step::send("HTTP/1.1 302 Found\r\nServer: t\r\n\r\n<html>moved</html>")},
         "",
         "Error: Redirection without a Location (302 Found)",
         0},
    };
    // Same loop shape as above, with the reported length checked as well.
    for (const BodyCase &c : cases) {
        ScriptedServer server({c.script});
        const Outcome o = download(server.url("/f"));
        EXPECT_EQ(o.status, c.status) << c.why;
        EXPECT_EQ(o.file, c.file) << c.why << ": what arrived stays";
        EXPECT_EQ(o.contentLength, c.contentLength) << c.why;
        EXPECT_EQ(o.state, downloads::DownloadState::Failed) << c.why;
    }
    // A reset after every announced byte has arrived loses nothing.
    ScriptedServer complete(
        {{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc"), Step::pause(50), Step::reset()}});
    // Here 3 of 3 announced bytes arrived before the reset, so the download counts as complete.
    const Outcome o = download(complete.url("/f"));
    EXPECT_EQ(o.state, downloads::DownloadState::Done);
    EXPECT_EQ(o.file, "abc");
}

// On Linux every write to /dev/full fails with "No space left on device". The status names the
// path and that system error text.
TEST(DownloadClient, FullDiskIsAFailureThatSaysWhy)
{
    const QByteArray body = binaryBody(200000);
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\n\r\n" + body)}});
    // Passing an output path skips the read-back, which suits a device that cannot be read as a
    // file.
    const Outcome o = download(server.url("/f"), {}, "/dev/full");
    EXPECT_EQ(o.state, downloads::DownloadState::Failed);
    EXPECT_EQ(o.status, "Error: Cannot write /dev/full (No space left on device)");
}

// A disk that fills up part way: the bytes that fit stay, and the transfer
// fails instead of reporting a download done.
TEST(DownloadClient, DiskThatFillsUpKeepsWhatFit)
{
    // Mounting a tmpfs needs root; without it the test does not run.
    CLIPSNARE_REQUIRE(testsupport::Tool::Root);
    // A tmpfs created with size argument "1m", far smaller than the 4 MiB body.
    testsupport::SmallDisk disk("1m");
    ASSERT_TRUE(disk.mounted()) << "a small tmpfs, mounted as root";
    const QString path = disk.filePath("out.bin");
    // 4 MiB, so the disk fills long before the body ends.
    const QByteArray body = binaryBody(4 * 1024 * 1024);
    ScriptedServer server(
        {{Step::send("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body)}});
    const Outcome o = download(server.url("/f"), {}, path);
    // Bytes go to `path + ".part"`; the final name appears only when a download completes.
    EXPECT_FALSE(QFile::exists(path)) << "the name stays free until the whole file is there";
    QFile written(path + ".part");
    written.open(QIODevice::ReadOnly);
    const QByteArray kept = written.readAll();
    written.close();
    EXPECT_EQ(o.state, downloads::DownloadState::Failed);
    EXPECT_EQ(o.status, "Error: Cannot write " + path + " (No space left on device)");
    // More than half a mebibyte kept shows writing went on until the disk was full, not stopping
    // at the first write.
    EXPECT_GT(kept.size(), 512 * 1024);
    // The bytes that were kept must be a prefix of the body, never shifted or padded.
    EXPECT_EQ(kept, body.left(kept.size())) << "the bytes that fit are the body's first";
}

// A Location or a link holding a bare CR or LF would let the server (or
// whoever shaped the captured link) write header lines into our request.
TEST(DownloadClient, ControlCharactersNeverReachARequest)
{
    // Both a bare LF and a bare CR, each placed in the path of the redirect target.
    for (const QByteArray &bad : {QByteArray("/second\nX-Injected: yes"), QByteArray("/second\rX-Injected: yes")}) {
        ScriptedServer target({{Step::send("HTTP/1.0 200 OK\r\n\r\nwrong")}});
        // The stall keeps the redirecting connection open, so the end comes from the client
        // refusing the Location.
        ScriptedServer server(
            {{Step::send("HTTP/1.1 302 Found\r\nLocation: " + target.url(bad) + "\r\n\r\n"), Step::stall()}});
        const Outcome o = download(server.url("/first"));
        // Exactly one message: the refusal is reported once.
        EXPECT_EQ(o.messages, QStringList{"Error: The new Location URL is not valid."});
        EXPECT_EQ(o.status, "Error: The new Location URL is not valid.");
        EXPECT_EQ(o.state, downloads::DownloadState::Failed);
        EXPECT_TRUE(target.requests.isEmpty()) << "nothing was sent to the injected address";
        // `view.address` is what the user sees; even a refused Location must not put a line break
        // into it.
        EXPECT_FALSE(o.view.address.contains('\n')) << "the address shown keeps one line";
    }
    // Here the entered URL itself carries CRLF, which start() refuses before any connection is
    // made.
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\n\r\nwrong")}});
    const Outcome link = download(server.url("/a.flv\r\nX-Injected: yes"));
    EXPECT_FALSE(link.started);
    EXPECT_EQ(link.messages, QStringList{"Error: The entered URL is not valid"});
    EXPECT_TRUE(server.requests.isEmpty());
}

// A length that cannot be read makes the reply invalid: never "unknown", which
// would let a cut reply pass as whole.
TEST(DownloadClient, HostileNumbersAndTexts)
{
    // Each reply has one invalid header, and the status quotes its raw value. 9223372036854775808
    // is one past the largest qint64 (9223372036854775807), so it tests overflow. Differing
    // lengths are quoted joined as "3, 4". Any Transfer-Encoding other than chunked alone is
    // refused. The NUL and tab are shown escaped as \x00 and \x09, and that reply needs the
    // explicit size 26 because of its NUL.
    struct {
        const char *why;
        QByteArray reply;
        QString status;
    } cases[] = {
        {"a length of 2^63", "HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\nab",
         "Error: Invalid Content-Length (9223372036854775808)"},
        {"a length of 1e30", "HTTP/1.0 200 OK\r\nContent-Length: 1000000000000000000000000000000\r\n\r\nab",
         "Error: Invalid Content-Length (1000000000000000000000000000000)"},
        {"a negative length", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nab", "Error: Invalid Content-Length (-5)"},
        {"a hexadecimal length", "HTTP/1.0 200 OK\r\nContent-Length: 0x10\r\n\r\nabc",
         "Error: Invalid Content-Length (0x10)"},
        {"an exponent", "HTTP/1.0 200 OK\r\nContent-Length: 1e20\r\n\r\nabc", "Error: Invalid Content-Length (1e20)"},
        {"digits and more", "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\nabc",
         "Error: Invalid Content-Length (12abc)"},
        {"no number", "HTTP/1.0 200 OK\r\nContent-Length: abc\r\n\r\nxyz", "Error: Invalid Content-Length (abc)"},
        {"two lengths that differ", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabc",
         "Error: Invalid Content-Length (3, 4)"},
        {"a coding that is not chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "Error: Unsupported Transfer-Encoding (gzip, chunked)"},
        {"a NUL and a tab in the status line", QByteArray("HTTP/1.0 4\0004 Not\tFound\r\n\r\n", 26),
         "Error: Unknown Status (4\\x004 Not\\x09Found)"},
    };
    // An invalid header fails before any body byte is written, so the file must stay empty.
    for (const auto &c : cases) {
        ScriptedServer server({{Step::send(c.reply)}});
        const Outcome o = download(server.url("/f"));
        EXPECT_EQ(o.status, c.status) << c.why;
        EXPECT_EQ(o.state, downloads::DownloadState::Failed) << c.why;
        EXPECT_TRUE(o.file.isEmpty()) << c.why << ": nothing of an invalid reply is kept";
    }
}

// A chunked reply is decoded with its framing checked; a malformed one is a
// failure, never saved with its framing as a success.
TEST(DownloadClient, ChunkedReplies)
{
    // Header of a chunked reply with no Content-Length; the cases append chunk data to it.
    const QByteArray head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunked takes precedence over a Content-Length beside it, and "Chunked" matches in any case;
    // F is 15, the length of "0123456789abcde". Seventeen hex F's need more than 64 bits. A chunk
    // with an extra byte keeps the 3 decoded bytes before failing, and a 10000-byte size line is
    // cut off as too long.
    struct {
        const char *why;
        testsupport::Script script;
        QByteArray file;
        QString status;
    } cases[] = {
        {"chunks, an extension and a trailer",
         {Step::send(head + "3\r\nabc\r\n2;name=value\r\nde\r\n0\r\nX-Trailer: 1\r\n\r\n")},
         "abcde",
         kDone},
        {"split anywhere",
         {Step::send(head + "A"), Step::pause(20), Step::send("\r"), Step::pause(20), Step::send("\n0123"),
          Step::pause(20), Step::send("456789\r"), Step::pause(20), Step::send("\n0\r\n"), Step::pause(20),
          Step::send("\r\n")},
         "0123456789",
         kDone},
        {"upper-case hexadecimal and a length beside",
         {Step::send("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n"
                     "Transfer-Encoding: Chunked\r\n\r\nF\r\n"
                     "0123456789abcde\r\n0\r\n\r\n")},
         "0123456789abcde",
         kDone},
        {"a chunk longer than its size",
         {Step::send(head + "3\r\nabcX\r\n0\r\n\r\n"), Step::stall()},
         "abc",
         "Error: Malformed chunked reply (no line end after a chunk)"},
        {"a size that is no number",
         {Step::send(head + "zz\r\nab\r\n"), Step::stall()},
         "",
         "Error: Malformed chunked reply (chunk size)"},
        {"a size past any file",
         {Step::send(head + "FFFFFFFFFFFFFFFFF\r\n"), Step::stall()},
         "",
         "Error: Malformed chunked reply (chunk size)"},
        {"an endless size line",
         {Step::send(head + "1;" + QByteArray(10000, 'x')), Step::stall()},
         "",
         "Error: Malformed chunked reply (line too long)"},
        {"closed before the last chunk",
         {Step::send(head + "3\r\nabc\r\n"), Step::close()},
         "abc",
         "Error: Connection closed inside the chunked reply"},
    };
    // Done is expected exactly when the status is kDone.
    for (const auto &c : cases) {
        ScriptedServer server({c.script});
        const Outcome o = download(server.url("/f"));
        EXPECT_EQ(o.status, c.status) << c.why;
        EXPECT_EQ(o.file, c.file) << c.why;
        EXPECT_EQ(o.state, c.status == kDone ? downloads::DownloadState::Done : downloads::DownloadState::Failed)
            << c.why;
        if (c.status == kDone) {
            // A chunked body reports -1 even on success, since no total was announced.
            EXPECT_EQ(o.contentLength, -1) << c.why << ": the length of a chunked body is not known before";
        }
    }
}

// 100 one-byte sends 50 ms apart take about 5 s. No gap reaches the 1000 ms idle timeout, so only
// the 600 ms overall limit can stop the transfer.
TEST(DownloadClient, MaxTimeBoundsATricklingServer)
{
    Script trickle = {Step::send("HTTP/1.0 200 OK\r\n\r\n")};
    for (int i = 0; i < 100; ++i) {
        trickle.push_back(Step::send("x"));
        trickle.push_back(Step::pause(50));
    }
    ScriptedServer server({trickle});
    // Both limits are in milliseconds; the status shows 600 as "0.6 seconds".
    const Outcome o = download(server.url("/f"), [](downloads::DownloadClient &c, downloads::DownloadRequest &) {
        c.setIdleTimeout(1000);
        c.setMaxTime(600);
    });
    EXPECT_EQ(o.state, downloads::DownloadState::Failed);
    EXPECT_EQ(o.status, "Error: The download took longer than 0.6 seconds");
    // The bytes that arrived before the limit stay in the file.
    EXPECT_FALSE(o.file.isEmpty());
}

// 302 to 303 to 200, with servers declared last-first so that each Location can name the next
// port.
TEST(DownloadClient, RedirectChains)
{
    ScriptedServer last({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone")}});
    ScriptedServer second({{Step::send("HTTP/1.1 303 See Other\r\nLocation: " + last.url("/final.flv") + "\r\n\r\n")}});
    // Lower-case "location:" as the last header line.
    ScriptedServer first(
        {{Step::send("HTTP/1.1 302 Found\r\nServer: t\r\nlocation: " + second.url("/two") + "\r\n\r\n")}});
    // Each redirect opens a new connection to the named server.
    const Outcome o = download(first.url("/one"));
    EXPECT_EQ(o.file, "done");
    EXPECT_EQ(o.status, kDone);
    // After redirects, the shown address is the final URL, not the one entered.
    EXPECT_EQ(o.view.address, QString::fromLatin1(last.url("/final.flv")));
    ASSERT_EQ(last.requests.size(), 1);
    EXPECT_TRUE(last.requests[0].startsWith("GET /final.flv HTTP/1.0\r\nHost: 127.0.0.1\r\n"));
}

// Every redirect code, to an absolute or a relative Location, as servers
// and CDNs send them.
TEST(DownloadClient, EveryRedirectCodeIsFollowed)
{
    // Five redirect codes, each with an absolute and a relative Location: ten runs.
    for (const char *code :
         {"301 Moved Permanently", "302 Found", "303 See Other", "307 Temporary Redirect", "308 Permanent Redirect"}) {
        for (const bool relative : {false, true}) {
            ScriptedServer target({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}});
            // Relative example: "../moved/file.flv?x=1" resolved against "/a/b/start" uses the
            // directory "/a/b/", and ".." goes up to "/a/", giving "/a/moved/file.flv?x=1".
            const QByteArray location = relative ? QByteArray("../moved/file.flv?x=1") : target.url("/moved/file.flv");
            // Created with no script; it answers only in the absolute case.
            ScriptedServer first;
            // A relative address stays on the server that sent it.
            ScriptedServer &answering = relative ? target : first;
            // The second script serves the follow-up connection when the Location is relative and
            // points back at this same server.
            answering.setScripts(
                {{Step::send(QByteArray("HTTP/1.1 ") + code + "\r\nLocation: " + location + "\r\n\r\n")},
                 {Step::send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}});
            const Outcome o = download(answering.url("/a/b/start"));
            const std::string why = std::string(code) + (relative ? ", relative" : ", absolute");
            EXPECT_EQ(o.status, kDone) << why;
            EXPECT_EQ(o.file, "ok") << why;
            // `back()` because in the relative case the target also received the first request.
            ASSERT_FALSE(target.requests.isEmpty()) << why;
            EXPECT_TRUE(target.requests.back().startsWith(relative ? "GET /a/moved/file.flv?x=1 HTTP/1.0\r\n"
                                                                   : "GET /moved/file.flv HTTP/1.0\r\n"))
                << why << ": " << target.requests.back().toStdString();
        }
    }
}

// The Location field is found by its name, however it is spelled: not
// inside another field's name, and with or without a space after the colon.
TEST(DownloadClient, TheLocationIsTheFieldOfThatName)
{
    // Three spellings. A Content-Location placed before Location must not be taken for it; there
    // is also lower-case with no space, and upper-case with extra spaces.
    for (const char *before : {"Content-Location: /elsewhere.flv\r\nLocation:", "location:", "LOCATION:   "}) {
        ScriptedServer target({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}});
        // The second script would serve "wrong" if the client followed /elsewhere.flv back to this
        // server.
        ScriptedServer first(
            {{Step::send(QByteArray("HTTP/1.1 302 Found\r\n") + before + target.url("/moved.flv") + "\r\n\r\n")},
             {Step::send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nwrong")}});
        const Outcome o = download(first.url("/start.flv"));
        EXPECT_EQ(o.status, kDone) << before;
        EXPECT_EQ(o.file, "ok") << before;
        ASSERT_EQ(target.requests.size(), 1) << before;
        EXPECT_TRUE(target.requests[0].startsWith("GET /moved.flv HTTP/1.0\r\n")) << before;
    }
}

TEST(DownloadClient, BadRedirects)
{
    // A non-http scheme, or http with no host, is refused as a new Location.
    for (const char *location :
         {"ftp://127.0.0.1/x", "file:///etc/passwd", "data:text/plain,hello", "http://", "javascript:alert(1)"}) {
        ScriptedServer server(
            {{Step::send(QByteArray("HTTP/1.1 302 Found\r\nLocation: ") + location + "\r\n\r\n"), Step::stall()}});
        const Outcome o = download(server.url("/a"));
        EXPECT_EQ(o.messages, QStringList{"Error: The new Location URL is not valid."}) << location;
        EXPECT_EQ(o.state, downloads::DownloadState::Failed) << location;
        EXPECT_EQ(o.failure.kind, downloads::DownloadFailure::Kind::Protocol) << location;
        // Only the first request was made; nothing followed the refused Location.
        EXPECT_EQ(server.requests.size(), 1) << location;
    }
}

// The user's fields follow a redirect only where a browser would send
// them: a cookie within the site, an authorization to the origin only.
TEST(DownloadClient, CredentialsStayWithTheirHost)
{
    ScriptedServer other({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx")}}, QHostAddress("127.0.0.2"));
    ScriptedServer first(
        {{Step::send("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + other.url("/f") + "\r\n\r\n")}});
    // Extra fields are CRLF-terminated lines appended to the built request.
    const Outcome o = download(first.url("/f"), [](downloads::DownloadClient &, downloads::DownloadRequest &r) {
        r.extraFields = "Authorization: Bearer secret\r\nCookie: s=1\r\nX-Api-Key: k\r\nX-Trace: 7\r\n";
    });
    EXPECT_EQ(o.file, "x");
    ASSERT_EQ(first.requests.size(), 1);
    // The first server, the origin, gets all four fields.
    for (const char *field : {"Authorization: Bearer secret", "Cookie: s=1", "X-Api-Key: k", "X-Trace: 7"})
        EXPECT_TRUE(first.requests[0].contains(field)) << field;
    ASSERT_EQ(other.requests.size(), 1);
    // Authorization, Cookie and X-Api-Key are dropped on the cross-host hop, while X-Trace, a
    // field of no credential kind, is kept.
    for (const char *field : {"Authorization", "Cookie", "X-Api-Key"})
        EXPECT_FALSE(other.requests[0].contains(field)) << field << " went to another host";
    EXPECT_TRUE(other.requests[0].contains("X-Trace: 7"));
}

TEST(DownloadClient, EndlessRedirectsStop)
{
    // Two servers that send the client to each other for ever.
    ScriptedServer a, b;
    // Both servers exist before either script is set, so each can name the other's port.
    a.setScripts({{Step::send("HTTP/1.0 302 Found\r\nLocation: " + b.url("/b") + "\r\n\r\n")}});
    b.setScripts({{Step::send("HTTP/1.0 302 Found\r\nLocation: " + a.url("/a") + "\r\n\r\n")}});
    const Outcome o = download(a.url("/a"));
    EXPECT_EQ(o.status, "Error: Too many redirections (more than 20)");
    // 21 requests: the first, plus 20 followed redirects. The 21st Location is refused, not
    // followed.
    EXPECT_EQ(a.requests.size() + b.requests.size(), 21);
}

TEST(DownloadClient, ConnectionsThatFail)
{
    // Listening and then closing yields a port with no listener, so connecting to it is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QByteArray port = QByteArray::number(closed.serverPort());
    closed.close();
    const Outcome refused = download("http://127.0.0.1:" + port + "/x");
    EXPECT_EQ(refused.status, "Error: Cannot connect to 127.0.0.1:" + port + " (Connection refused)");
    EXPECT_EQ(refused.state, downloads::DownloadState::Failed);

    // The .invalid top-level name never resolves. The port shown defaults to 80, and only the
    // prefix is checked because the system's error text varies.
    const Outcome unknown = download("http://no-such-host.invalid/x");
    EXPECT_TRUE(unknown.status.startsWith("Error: Cannot connect to no-such-host.invalid:80 ("))
        << unknown.status.toStdString();

    // Nine bytes announced, three sent, then silence: the 300 ms idle timeout ends it, and the
    // three bytes are kept.
    ScriptedServer silent({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc"), Step::stall()}});
    const Outcome stalled = download(
        silent.url("/x"), [](downloads::DownloadClient &c, downloads::DownloadRequest &) { c.setIdleTimeout(300); });
    EXPECT_EQ(stalled.status, "Error: No data from the server for 0.3 seconds");
    EXPECT_EQ(stalled.file, "abc");

    // A non-http URL is refused by start(), so the status is still the client's initial text.
    const Outcome invalid = download("ftp://127.0.0.1/x");
    EXPECT_FALSE(invalid.started);
    EXPECT_EQ(invalid.messages, QStringList{"Error: The entered URL is not valid"});
    EXPECT_EQ(invalid.status, "Status : None");
}

TEST(DownloadClient, SiteHostIsReplacedOnlyAtTheStart)
{
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\n\r\nv")}});
    const QByteArray url = "http://www.Video.Site.example:" + QByteArray::number(server.port()) + "/watch";
    const Outcome o = download(url, [](downloads::DownloadClient &, downloads::DownloadRequest &r) {
        r.siteHost = "video.site.example";
        r.videoHost = "127.0.0.1";
    });
    EXPECT_EQ(o.file, "v");
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].contains("\r\nHost: 127.0.0.1\r\n"));
}

TEST(DownloadClient, FinishedTransferShowsFinalTexts)
{
    // 1536 bytes is 1.5 KB when 1 KB is 1024 bytes.
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 1536\r\n\r\n" + QByteArray(1536, 'z'))}});
    const Outcome o = download(server.url("/f"));
    EXPECT_EQ(o.view.loaded, "1.5 KB / 1.5 KB");
    // Once done, speed and remaining time show zero, not the last measured values.
    EXPECT_EQ(o.view.speed, "0 B/s");
    EXPECT_EQ(o.view.remaining, "00:00:00");
    EXPECT_EQ(o.view.percent, "100%");
    EXPECT_EQ(o.view.progress, 100.0f);
    EXPECT_TRUE(o.view.replyHeader.startsWith("HTTP/1.0 200 OK"));
}

} // namespace

namespace {

// A media request replayed from a player asks for a piece (Range): the
// download asks for the whole file, with the rest of the browser's request.
TEST(DownloadClient, AReplayedRangeIsNotAskedFor)
{
    // 5000 bytes, sent whole with a plain 200.
    const QByteArray body = binaryBody(5000);
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + body)}});
    // The capture asks for bytes 1024-2047 and has no trailing CRLF.
    const QByteArray captured = "GET /clip.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=1024-2047\r\nCookie: s=1";
    const Outcome o = download(server.url("/clip.mp4"), [&](downloads::DownloadClient &,
                                                            downloads::DownloadRequest &r) { r.replay = captured; });
    EXPECT_EQ(o.status, kDone);
    EXPECT_EQ(o.file, body);
    ASSERT_EQ(server.requests.size(), 1);
    // The Range line is gone, Cookie stays, and the request gets its closing blank line.
    EXPECT_EQ(server.requests[0], "GET /clip.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: s=1\r\n\r\n");
}

// A connection lost in the middle of a file of known length: the rest is
// asked for with a range and joined on, with the browser's own request when
// it was replayed, and only if the file is still the version the first
// reply named (If-Range with its strong tag, else its date); a server that
// sends the whole file again starts it anew; one that sends another part is
// refused, never spliced in.
TEST(DownloadClient, ABrokenConnectionResumesWithARange)
{
    const QByteArray body = binaryBody(20000);
    const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Length: 20000\r\n\r\n";
    // Example: from 7000 gives "Content-Range: bytes 7000-19999/20000" and Content-Length 13000.
    // `total` lets a case name a different full size.
    const auto partialHead = [](int from, const QByteArray &total = "20000") {
        return "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + "-19999/" + total
               + "\r\nContent-Length: " + QByteArray::number(20000 - from) + "\r\n\r\n";
    };
    // The 206 header followed by the body from `from` to its end.
    const auto partial = [&](int from, const QByteArray &total = "20000") {
        return partialHead(from, total) + body.mid(from);
    };
    // `fields` must end with its own CRLF; the extra "\r\n" here is the blank line that ends the
    // header.
    const auto headWith = [](const QByteArray &fields) {
        return "HTTP/1.0 200 OK\r\nContent-Length: 20000\r\n" + fields + "\r\n";
    };
    struct Case {
        const char *what;
        std::vector<Script> scripts;
        bool done;
        QString status;
        // Empty when the resume must carry no If-Range line at all.
        QByteArray ifRange; // the resume's If-Range line, or none
    };
    // A weak tag (W/) falls back to the Last-Modified value. A tag holding a control byte sends no
    // If-Range. Two closes lead to ranges from 5000 and then from 9000. A full 200 restarts the
    // file, while a total of 99999 against 20000 is refused.
    const Case cases[] = {
        {"reset, then the rest",
         {{Step::send(head + body.left(7000)), Step::pause(50), Step::reset()}, {Step::send(partial(7000))}},
         true,
         kDone,
         {}},
        {"the same version, by its tag",
         {{Step::send(headWith("ETag: \"v7\"\r\nLast-Modified: Sat, 12 Dec 2026 10:00:00 GMT\r\n") + body.left(7000)),
           Step::pause(50), Step::reset()},
          {Step::send(partial(7000))}},
         true,
         kDone,
         "If-Range: \"v7\"\r\n"},
        {"the same version, by its date: a weak tag cannot say",
         {{Step::send(headWith("ETag: W/\"v7\"\r\nLast-Modified: Sat, 12 Dec 2026 10:00:00 GMT\r\n") + body.left(7000)),
           Step::pause(50), Step::reset()},
          {Step::send(partial(7000))}},
         true,
         kDone,
         "If-Range: Sat, 12 Dec 2026 10:00:00 GMT\r\n"},
        {"a tag that would forge a line is not sent",
         {{Step::send(headWith("ETag: \"v7\"\x01Range: bytes=0-\r\n") + body.left(7000)), Step::pause(50),
           Step::reset()},
          {Step::send(partial(7000))}},
         true,
         kDone,
         {}},
        {"closed twice, each time resumed",
         {{Step::send(head + body.left(5000)), Step::pause(50), Step::close()},
          {Step::send(partialHead(5000) + body.mid(5000, 4000)), Step::pause(50), Step::close()},
          {Step::send(partial(9000))}},
         true,
         kDone,
         {}},
        {"the whole file again",
         {{Step::send(head + body.left(3000)), Step::pause(50), Step::reset()}, {Step::send(head + body)}},
         true,
         kDone,
         {}},
        {"another part",
         {{Step::send(head + body.left(3000)), Step::pause(50), Step::reset()}, {Step::send(partial(3000, "99999"))}},
         false,
         "Error: Asked for the rest of the file, the server sent another part (bytes 3000-19999/99999)",
         {}},
    };
    // Each script serves one connection in order: the first transfer, then each resume.
    for (const Case &c : cases) {
        ScriptedServer server(c.scripts);
        // The capture asks for the whole file with "bytes=0-", and has no trailing CRLF.
        const QByteArray captured = "GET /v.flv HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: s=1\r\nRange: bytes=0-";
        const Outcome o = download(server.url("/v.flv"), [&](downloads::DownloadClient &,
                                                             downloads::DownloadRequest &r) { r.replay = captured; });
        // The status is printed so that a wrong end state shows why.
        EXPECT_EQ(o.state == downloads::DownloadState::Done, c.done) << c.what << ": " << o.status.toStdString();
        EXPECT_EQ(o.status, c.status) << c.what;
        if (c.done) {
            EXPECT_EQ(o.file, body) << c.what;
        }
        // Every case is cut at least once, so at least one resume request must arrive.
        ASSERT_GE(server.requests.size(), 2) << c.what;
        // The resume is the browser's request with a range of its own.
        const QByteArray resumed = server.requests[1];
        EXPECT_TRUE(resumed.contains("Cookie: s=1\r\n")) << c.what << resumed.toStdString();
        EXPECT_TRUE(resumed.contains("Range: bytes=")) << c.what;
        // The resume's range replaces the captured one, never repeats it.
        EXPECT_FALSE(resumed.contains("Range: bytes=0-\r\n")) << c.what << ": the captured range is not sent";
        if (c.ifRange.isEmpty())
            EXPECT_FALSE(resumed.contains("If-Range")) << c.what << resumed.toStdString();
        else
            EXPECT_TRUE(resumed.contains(c.ifRange)) << c.what << resumed.toStdString();
    }
}

} // namespace
