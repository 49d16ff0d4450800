/*
 * Runs clipsnare-cli fetch against ScriptedServer instances in this process, whose scripts send
 * bytes, pause, stall, close or reset connections, and checks the exit status, the exact text on
 * standard error, the saved file and what is left beside it. The fetch helper drives the child
 * under a local event loop, so the in-process servers keep answering while the command runs. Tests
 * that resume from FILE.part skip where the temporary folder keeps no extended attributes. The
 * statuses checked are 0 for success, 1 for a reply that is not HTTP, 2 for usage, 4 for
 * connection failures, 5 for HTTP errors, 7 for write failures and 8 for time limits.
 */
#include "support/extended_attributes.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/scripted_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <sys/xattr.h>

#include <csignal>

namespace {

using testsupport::ScriptedServer;
using testsupport::Step;

// A compile-time path: CLIPSNARE_BIN_DIR is a string literal joined to the command's name.
const QString kCli = CLIPSNARE_BIN_DIR "/clipsnare-cli";

// The outcome of one run. exitCode stays -1 when the command crashed or did not finish within the
// helper's 20 s, so such runs never compare equal to a real status.
struct Fetch {
    int exitCode = -1;
    QString out, err;
    // The contents of the output path as read after the run; it stays empty when no path was given
    // or no file was made.
    QByteArray file;
};

// Runs the command while this process's event loop serves the scripted
// servers; its standard output into `standardOutput` when one is named.
Fetch fetch(const QStringList &arguments, const QString &output, const QString &standardOutput = {})
{
    // Standard output goes to a file only on request; otherwise it stays a pipe and is read into
    // Fetch::out.
    QProcess cli;
    if (!standardOutput.isEmpty())
        cli.setStandardOutputFile(standardOutput);
    // An event loop rather than waitForFinished: the scripted servers live in this process and
    // answer only while its events are served. The single shot ends the loop after 20 s if the
    // command hangs.
    QEventLoop loop;
    QObject::connect(&cli, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    cli.start(kCli, QStringList{"fetch"} + arguments);
    loop.exec();
    Fetch f;
    // Read before kill(): a run that timed out or ended by a signal reports -1, not whatever exit
    // code Qt holds.
    f.exitCode = cli.state() == QProcess::NotRunning && cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    // Ends a command still running after the 20 s bound; for one that already finished this has no
    // effect on the result taken above.
    cli.kill();
    f.out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    f.err = QString::fromLocal8Bit(cli.readAllStandardError());
    QFile file(output);
    // An empty path names no file, as in the /dev/full and usage cases, so nothing is read.
    if (!output.isEmpty() && file.open(QIODevice::ReadOnly))
        f.file = file.readAll();
    return f;
}

// The file byte for byte; standard output stays for data (none here), and
// what happened is said on standard error.
TEST(CliFetch, DownloadsByteForByteAndSaysItOnStandardError)
{
    // Each byte is i*7 mod 256, so a shifted, lost or repeated chunk changes the comparison.
    // 200000 bytes are 200000/1024 ≈ 195.3 KiB, shown as "195 KiB".
    QByteArray body(200000, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7);
    // The body arrives as 1000 bytes, a 20 ms pause, then the rest, so the command must join at
    // least two reads.
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 200000\r\n\r\n" + body.left(1000)),
                            Step::pause(20), Step::send(body.mid(1000))}});
    QTemporaryDir dir;
    const QString out = dir.filePath("clip.flv");
    const Fetch f = fetch({QString::fromLatin1(server.url("/clip.flv")), "-o", out}, out);
    EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
    EXPECT_EQ(f.file, body);
    EXPECT_TRUE(f.out.isEmpty()) << f.out.toStdString();
    // Compared whole, so the saved line must be the only thing said, and nothing goes to standard
    // output.
    EXPECT_EQ(f.err, "clipsnare-cli: saved " + out + " (195 KiB)\n");
}

// -o FILE is replaced only by a whole download; a failure leaves it as it
// was and no empty .part behind it.
TEST(CliFetch, AnExistingFileIsReplacedOnlyByAWholeDownload)
{
    // The probe listener closes when the lambda returns, leaving a local port with nothing
    // listening on it for the refused case.
    const QString refused = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return QString::number(probe.serverPort());
    }();
    // Each case gives the server's script, the status expected and what FILE must hold afterwards;
    // an empty script marks the refused case, which goes to the closed port instead of the server.
    struct {
        const char *why;
        testsupport::Script script;
        int exitCode;
        QByteArray file;
    } cases[] = {
        {"whole", {Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nnew")}, 0, "new"},
        {"refused", {}, 4, "the user's own file"},
        {"not found", {Step::send("HTTP/1.0 404 Not Found\r\n\r\n")}, 5, "the user's own file"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString out = dir.filePath("clip.flv");
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's own file");
        old.close();
        ScriptedServer server({c.script});
        // The server is still made for the refused case but never contacted.
        const QString url =
            c.script.empty() ? "http://127.0.0.1:" + refused + "/a" : QString::fromLatin1(server.url("/a"));
        const Fetch f = fetch({url, "-o", out}, out);
        EXPECT_EQ(f.exitCode, c.exitCode) << c.why << f.err.toStdString();
        EXPECT_EQ(f.file, c.file) << c.why;
        // No case, failed or whole, may leave a part file beside FILE.
        EXPECT_FALSE(QFile::exists(out + ".part")) << c.why;
    }
}

// A try that broke off leaves FILE.part; the next try of the same link
// asks only for the rest, and only of the version the first one began (a
// server whose file changed sends it whole). Without a version to ask for,
// the next try starts anew.
TEST(CliFetch, ATryThatBrokeOffIsGoneOnFromByTheNextOfTheSameLink)
{
    // The resume cases check an extended attribute on the finished file, so they cannot run where
    // none are kept.
    QTemporaryDir dir;
    if (!testsupport::keepsExtendedAttributes(dir.path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    // Two bodies built from different multipliers, so a server sending the changed version yields
    // a file unlike the first.
    QByteArray body(20000, '\0'), changed(20000, '\0');
    for (int i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(i * 7);
        changed[i] = static_cast<char>(i * 11);
    }
    const QByteArray tagged = "HTTP/1.0 200 OK\r\nContent-Length: 20000\r\nETag: \"v1\"\r\n\r\n";
    const QByteArray untagged = "HTTP/1.0 200 OK\r\nContent-Length: 20000\r\n\r\n";
    // A 206 for bytes 7000 to 19999, 13000 bytes, matching exactly the 7000 the first try left in
    // FILE.part.
    const QByteArray rest = "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 7000-19999/20000\r\n"
                            "Content-Length: 13000\r\n\r\n"
                            + body.mid(7000);
    struct Case {
        const char *what;
        QByteArray firstHead;
        testsupport::Script second;
        QByteArray file;
        // For "another version" the request still carries If-Range "v1", and the server's 200 with
        // the changed body replaces the part wholly.
        QByteArray secondAsks; // in the second try's request, or "" for no Range at all
    } cases[] = {
        {"the same version", tagged, {Step::send(rest)}, body, "Range: bytes=7000-\r\nIf-Range: \"v1\"\r\n"},
        {"another version", tagged, {Step::send(tagged + changed)}, changed, "If-Range: \"v1\"\r\n"},
        {"no version named", untagged, {Step::send(untagged + body)}, body, ""},
    };
    for (const Case &c : cases) {
        const QString out = dir.filePath(QString(c.what).replace(' ', '-'));
        // The first try breaks off after 7000 bytes, and so does its resume.
        ScriptedServer server(
            {{Step::send(c.firstHead + body.left(7000)), Step::pause(50), Step::reset()}, {Step::reset()}});
        const QStringList arguments = {QString::fromLatin1(server.url("/clip.mp4")), "-o", out};
        const Fetch first = fetch(arguments, out);
        // The broken connection is status 4; FILE is not made, and the part holds exactly the 7000
        // bytes sent.
        EXPECT_EQ(first.exitCode, 4) << c.what << ": the connection broke";
        EXPECT_FALSE(QFile::exists(out)) << c.what;
        EXPECT_EQ(QFileInfo(out + ".part").size(), 7000) << c.what;

        // Replaces the scripts for the next connection; `asked` records the request count so
        // exactly one new request is checked.
        server.setScripts({c.second});
        const qsizetype asked = server.requests.size();
        const Fetch second = fetch(arguments, out);
        EXPECT_EQ(second.exitCode, 0) << c.what << second.err.toStdString();
        EXPECT_TRUE(second.file == c.file) << c.what;
        EXPECT_FALSE(QFile::exists(out + ".part")) << c.what;
        ASSERT_EQ(server.requests.size(), asked + 1) << c.what;
        const QByteArray request = server.requests.back();
        // An empty expectation means the request must carry no Range header at all, since without
        // an ETag there is no version to ask for.
        if (c.secondAsks.isEmpty())
            EXPECT_FALSE(request.contains("Range")) << c.what << request.toStdString();
        else
            EXPECT_TRUE(request.contains(c.secondAsks)) << c.what << request.toStdString();
        // The whole file carries nothing of its part's note.
        EXPECT_LT(::getxattr(QFile::encodeName(out).constData(), "user.clipsnare.earlier", nullptr, 0), 0) << c.what;
    }
}

// A try that is stopped (Ctrl+C) or killed outright leaves FILE.part with
// what reached the disk, and the next try of the link goes on from there.
TEST(CliFetch, AStoppedOrKilledTryIsGoneOnFrom)
{
    QTemporaryDir dir;
    if (!testsupport::keepsExtendedAttributes(dir.path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    QByteArray body(100000, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 13);
    // No ETag here, so Last-Modified is the only version the resume can name, and its date must
    // come back in If-Range.
    const QByteArray head =
        "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\nLast-Modified: Sat, 12 Dec 2026 10:00:00 GMT\r\n\r\n";
    struct Case {
        const char *what;
        int signal;
        bool saysWhereItIs; // a stop is said; a kill leaves no time to
    } cases[] = {{"stopped", SIGINT, true}, {"killed", SIGKILL, false}};
    for (const Case &c : cases) {
        const QString out = dir.filePath(c.what);
        // 60000 bytes then a stall: the connection stays open, so the command is still running
        // when the signal comes.
        ScriptedServer server({{Step::send(head + body.left(60000)), Step::stall()}});
        const QStringList arguments = {"fetch", QString::fromLatin1(server.url("/clip.mp4")), "-o", out};
        QProcess cli;
        cli.start(kCli, arguments);
        // Stopped once some of the body has reached the part file's disk.
        QEventLoop loop;
        // Polls every 10 ms until the part file holds at least 32768 bytes; the 20 s single shot
        // bounds the wait, and the assertion below catches a part that never grew.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QFileInfo(out + ".part").size() >= 32768)
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_GE(QFileInfo(out + ".part").size(), 32768) << c.what;
        ::kill(static_cast<pid_t>(cli.processId()), c.signal);
        ASSERT_TRUE(cli.waitForFinished(10000)) << c.what;
        const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
        // SIGKILL gives the command no chance to write anything, so only the stop is checked for
        // its message and exit by signal.
        if (c.saysWhereItIs) {
            // Stopped, it ends by the signal, as curl and wget do, once the
            // part is flushed.
            EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit) << c.what;
            EXPECT_TRUE(err.contains("clipsnare-cli: stopped; what arrived is kept in " + out + ".part"))
                << c.what << err.toStdString();
        }
        // Neither a stop nor a kill makes FILE itself.
        EXPECT_FALSE(QFile::exists(out)) << c.what;
        const qint64 have = QFileInfo(out + ".part").size();
        // The part lies between 1 and 60000 bytes, as the server sent no more than 60000.
        ASSERT_GT(have, 0) << c.what;
        ASSERT_LE(have, 60000) << c.what;

        // The resume answers from wherever the part ends: with have = 40000 the head says bytes
        // 40000-99999/100000 and Content-Length 60000.
        server.setScripts({{Step::send(QStringLiteral("HTTP/1.0 206 Partial Content\r\nContent-Range: bytes "
                                                      "%1-99999/100000\r\nContent-Length: %2\r\n\r\n")
                                           .arg(have)
                                           .arg(100000 - have)
                                           .toLatin1()
                                       + body.mid(have))}});
        // mid(1) drops the leading "fetch", which the helper adds itself.
        const Fetch second = fetch(arguments.mid(1), out);
        EXPECT_EQ(second.exitCode, 0) << c.what << second.err.toStdString();
        EXPECT_TRUE(second.file == body) << c.what;
        // Both the Range start and If-Range with the Last-Modified date must appear, in this
        // order, one header after the other.
        EXPECT_TRUE(server.requests.back().contains(
            QStringLiteral("Range: bytes=%1-\r\nIf-Range: Sat, 12 Dec 2026 10:00:00 GMT\r\n").arg(have).toLatin1()))
            << c.what << server.requests.back().toStdString();
    }
}

// Each failure in the terminal's own words, once, on standard error, with
// the exit status of its cause.
TEST(CliFetch, FailuresExitByTheirCause)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("x");
    ScriptedServer missing({{Step::send("HTTP/1.0 404 Not Found\r\n\r\n")}});
    // Compared whole: the 404 is said once, as one line, with status 5.
    const Fetch notFound = fetch({QString::fromLatin1(missing.url("/x")), "-o", out}, out);
    EXPECT_EQ(notFound.exitCode, 5);
    EXPECT_EQ(notFound.err, "clipsnare-cli: HTTP 404 Not Found\n");
    EXPECT_TRUE(notFound.out.isEmpty());

    // The head promises 10 bytes but only 3 come before the close: status 4, no FILE, and the 3
    // bytes are kept in FILE.part.
    ScriptedServer early({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Step::close()}});
    const Fetch cut = fetch({QString::fromLatin1(early.url("/x")), "-o", out}, out);
    EXPECT_EQ(cut.exitCode, 4);
    EXPECT_TRUE(cut.err.contains("clipsnare-cli: connection closed after 3 of 10 bytes")) << cut.err.toStdString();
    EXPECT_TRUE(cut.file.isEmpty()) << "FILE is not made of a cut download";
    EXPECT_TRUE(cut.err.contains("clipsnare-cli: what arrived is kept in " + out + ".part")) << cut.err.toStdString();
    // The part is removed after the check so the later cases, which reuse the same path, do not
    // find it.
    QFile part(out + ".part");
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    EXPECT_EQ(part.readAll(), "abc");
    part.close();
    part.remove();

    // No Content-Length, 2 bytes, then silence; with --timeout 1 the command gives up with status
    // 8 and names the server's host and port.
    ScriptedServer silent({{Step::send("HTTP/1.0 200 OK\r\n\r\nab"), Step::stall()}});
    const Fetch stalled = fetch({QString::fromLatin1(silent.url("/x")), "-o", out, "--timeout", "1"}, out);
    EXPECT_EQ(stalled.exitCode, 8);
    EXPECT_TRUE(stalled.err.contains(QStringLiteral("clipsnare-cli: no data from 127.0.0.1:%1 for 1 s (--timeout)")
                                         .arg(QUrl(QString::fromLatin1(silent.url("/"))).port())))
        << stalled.err.toStdString();

    const QString refusedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return QString::number(probe.serverPort());
    }();
    const Fetch refused = fetch({"http://127.0.0.1:" + refusedPort + "/x", "-o", out}, out);
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_EQ(refused.err, "clipsnare-cli: cannot connect to 127.0.0.1:" + refusedPort + ": connection refused\n");

    // A Content-Length of "1x" is not a number, so the reply is refused as not HTTP with status 1.
    ScriptedServer malformed({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 1x\r\n\r\nabc")}});
    const Fetch notHttp = fetch({QString::fromLatin1(malformed.url("/x")), "-o", out}, out);
    EXPECT_EQ(notHttp.exitCode, 1);
    EXPECT_TRUE(notHttp.err.contains("is not valid HTTP")) << notHttp.err.toStdString();

    const Fetch invalid = fetch({"ftp://127.0.0.1/x", "-o", out}, out);
    EXPECT_EQ(invalid.exitCode, 2) << "a link of another scheme is a usage error";
}

TEST(CliFetch, ReplaysTheCapturedRequest)
{
    QTemporaryDir dir;
    // A captured request file with its own path, Host and Cookie, given by --replay and sent as
    // written.
    const QByteArray captured = "GET /watch?v=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: c=d\r\n\r\n";
    QFile request(dir.filePath("request.txt"));
    request.open(QIODevice::WriteOnly);
    request.write(captured);
    request.close();
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\n\r\nok")}});
    const QString out = dir.filePath("o");
    const Fetch f =
        fetch({QString::fromLatin1(server.url("/watch?v=1")), "-o", out, "--replay", request.fileName()}, out);
    EXPECT_EQ(f.exitCode, 0);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0], captured + "\r\n\r\n\r\n");
}

TEST(CliFetch, FailedWritesExitWithSevenAndTheReason)
{
    // 100000 bytes with no Content-Length, read until the server closes.
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\n\r\n" + QByteArray(100000, 'v'))}});
    // Writes to /dev/full fail with "no space left on device", so the save is status 7, and no
    // "saved" line may follow.
    const Fetch full = fetch({QString::fromLatin1(server.url("/x")), "-o", "/dev/full"}, "");
    EXPECT_EQ(full.exitCode, 7);
    EXPECT_TRUE(full.err.contains("clipsnare-cli: cannot write the file: no space left on device"))
        << full.err.toStdString();
    EXPECT_FALSE(full.err.contains("saved"));

    // /proc is a folder that cannot be written as a file; the reason after the colon comes from
    // the system and is not checked.
    const Fetch folder = fetch({QString::fromLatin1(server.url("/x")), "-o", "/proc"}, "");
    EXPECT_EQ(folder.exitCode, 7);
    EXPECT_TRUE(folder.err.startsWith("clipsnare-cli: cannot write /proc: ")) << folder.err.toStdString();

    // Options may come before the link; here standard output itself is /dev/full, and its failed
    // write is status 7 as well.
    const Fetch toFull = fetch({"-o", "-", QString::fromLatin1(server.url("/x"))}, "", "/dev/full");
    EXPECT_EQ(toFull.exitCode, 7) << "standard output that cannot be written";
    EXPECT_TRUE(toFull.err.contains("no space left on device")) << toFull.err.toStdString();
}

TEST(CliFetch, MaxTimeBoundsTheWholeTransfer)
{
    // Sixty one-byte sends 100 ms apart take about 6 s, with no gap near --timeout 5, so only
    // --max-time 1 can end the transfer.
    testsupport::Script trickle = {Step::send("HTTP/1.0 200 OK\r\n\r\n")};
    for (int i = 0; i < 60; ++i) {
        trickle.push_back(Step::send("x"));
        trickle.push_back(Step::pause(100));
    }
    ScriptedServer server({trickle});
    QTemporaryDir dir;
    const QString out = dir.filePath("slow");
    const Fetch f = fetch({QString::fromLatin1(server.url("/x")), "-o", out, "--timeout", "5", "--max-time", "1"}, out);
    EXPECT_EQ(f.exitCode, 8);
    EXPECT_TRUE(f.err.contains("clipsnare-cli: the transfer took longer than 1 s (--max-time)")) << f.err.toStdString();
}

// The time limits hold for streams as well: a segment that never comes
// ends the save at --max-time, or, tried three times, at --timeout each.
TEST(CliFetch, TimeLimitsBoundAStreamToo)
{
    const QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\ns0.ts\n#EXT-X-ENDLIST\n";
    struct Case {
        QStringList limits;
        const char *said;
    };
    const Case cases[] = {
        {{"--max-time", "1"}, "clipsnare-cli: the transfer took longer than 1 s (--max-time)"},
        {{"--timeout", "1"}, "(--timeout)"},
    };
    for (const Case &c : cases) {
        // The first connection serves the playlist and closes; every later connection stalls, so
        // the one segment never arrives.
        ScriptedServer server({{Step::send("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(playlist.size())
                                           + "\r\nConnection: close\r\n\r\n" + playlist),
                                Step::close()},
                               {Step::stall()}});
        QTemporaryDir dir;
        const QString out = dir.filePath("slow.mp4");
        const Fetch f = fetch(QStringList{QString::fromLatin1(server.url("/index.m3u8")), "-o", out} + c.limits, out);
        EXPECT_EQ(f.exitCode, 8) << c.limits.join(' ').toStdString() << ": " << f.err.toStdString();
        EXPECT_TRUE(f.err.contains(c.said)) << f.err.toStdString();
        // A save given up leaves neither a part nor an output file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{})
            << "nothing is left of a save given up";
    }
}

// Without -o the file takes the link's own name in the working folder (or
// -O's), and never replaces a file there: the next free name is taken, as
// browsers take it.
TEST(CliFetch, TheLinksOwnNameNeverReplacingAFile)
{
    // The folder holds the user's clip.flv and an empty videos folder; the cases run in order and
    // each sees the files the ones before it made.
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("videos");
    QFile mine(dir.filePath("clip.flv"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own");
    mine.close();
    struct Case {
        QStringList arguments;
        const char *saved; // under the folder
    };
    // The name comes from the link's path without its query: clip.flv taken, so clip (1).flv, then
    // clip (2).flv; videos/clip.flv while free, then videos/clip (1).flv; -o named.flv is placed
    // under -O's folder.
    const Case cases[] = {
        {{}, "clip (1).flv"},
        {{}, "clip (2).flv"},
        {{"-O", "videos"}, "videos/clip.flv"},
        {{"--output-dir=videos"}, "videos/clip (1).flv"},
        {{"-O", "videos", "-o", "named.flv"}, "videos/named.flv"},
    };
    for (const Case &c : cases) {
        ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nnew")}});
        QProcess cli;
        cli.setWorkingDirectory(dir.path());
        cli.start(kCli, QStringList{"fetch"} + c.arguments
                            + QStringList{QString::fromLatin1(server.url("/media/clip.flv?x=1"))});
        QEventLoop loop;
        QObject::connect(&cli, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(cli.exitCode(), 0) << c.saved << cli.readAllStandardError().toStdString();
        QFile saved(dir.filePath(c.saved));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << c.saved;
        EXPECT_EQ(saved.readAll(), "new") << c.saved;
    }
    // The user's own clip.flv is untouched after all five saves.
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "the user's own");
}

// -o - writes the file to standard output, nothing else there.
TEST(CliFetch, StandardOutputOnRequest)
{
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nbytes")}});
    QTemporaryDir dir;
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    // With -q and -o - the reply's five bytes must be all of standard output, standard error must
    // stay empty, and the working folder stays empty.
    cli.start(kCli, {"fetch", "-q", "-o", "-", QString::fromLatin1(server.url("/clip.flv"))});
    QEventLoop loop;
    QObject::connect(&cli, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(cli.exitCode(), 0);
    EXPECT_EQ(cli.readAllStandardOutput(), "bytes");
    EXPECT_TRUE(cli.readAllStandardError().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) << "no part, no file";
}

// -q says nothing but errors; -v shows the request and reply heads as they
// went, as curl -v does.
TEST(CliFetch, QuietAndVerbose)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("clip.flv");
    ScriptedServer quietServer({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}});
    const Fetch quiet = fetch({"-q", QString::fromLatin1(quietServer.url("/clip.flv")), "-o", out}, out);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();

    ScriptedServer verboseServer({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\nX-Test: yes\r\n\r\nok")}});
    // -v prefixes request head lines with "> " and reply head lines with "< ", all on standard
    // error.
    const Fetch verbose = fetch({"-v", QString::fromLatin1(verboseServer.url("/clip.flv")), "-o", out}, out);
    EXPECT_EQ(verbose.exitCode, 0);
    EXPECT_TRUE(verbose.err.contains("> GET /clip.flv HTTP/1.0\n")) << verbose.err.toStdString();
    EXPECT_TRUE(verbose.err.contains("< HTTP/1.0 200 OK\n")) << verbose.err.toStdString();
    EXPECT_TRUE(verbose.err.contains("< X-Test: yes\n")) << verbose.err.toStdString();
    EXPECT_TRUE(verbose.out.isEmpty());
}

// On a terminal the progress line is drawn on standard error even when
// standard output goes elsewhere, and ends with the average speed; --progress
// draws it into a pipe too.
TEST(CliFetch, ProgressGoesWhereStandardErrorIs)
{
    // The test needs script(1) to give the command a terminal.
    CLIPSNARE_REQUIRE(testsupport::Tool::Script);
    QByteArray body(300000, 'v');
    // 300000 bytes are 300000/1024 ≈ 292.97 KiB, shown as "293 KiB"; the 200 ms pause after the
    // first 100000 bytes leaves the progress line time to be drawn mid-transfer.
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 300000\r\n\r\n" + body.left(100000)),
                            Step::pause(200), Step::send(body.mid(100000))}});
    QTemporaryDir dir;
    const QString out = dir.filePath("clip.flv");
    // script(1) gives the command a terminal; its standard output is a file.
    const QString command = QStringLiteral("'%1' fetch -o '%2' '%3' > '%4'")
                                .arg(kCli, out, QString::fromLatin1(server.url("/clip.flv")), dir.filePath("stdout"));
    QProcess terminal;
    // -e makes script return the command's own exit status, and the typescript file records what
    // the terminal was shown.
    terminal.start("script", {"-q", "-e", "-c", command, dir.filePath("typescript")});
    QEventLoop loop;
    QObject::connect(&terminal, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(terminal.exitCode(), 0);
    QFile typescript(dir.filePath("typescript"));
    ASSERT_TRUE(typescript.open(QIODevice::ReadOnly));
    const QByteArray screen = typescript.readAll();
    // A carriage return followed by the erase-to-end-of-line escape redraws the line in place.
    EXPECT_TRUE(screen.contains("\r\x1b[K  ")) << "a progress line, redrawn in place: " << screen.toStdString();
    EXPECT_TRUE(screen.contains(" / 293 KiB")) << screen.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(  293 KiB in \d+\.\d s, [\d.]+ [KMG]?i?B/s on average\r?\n)")
                    .match(QString::fromLatin1(screen))
                    .hasMatch())
        << screen.toStdString();
    // Standard output was redirected to a file and must stay empty: progress goes only to standard
    // error.
    EXPECT_EQ(QFileInfo(dir.filePath("stdout")).size(), 0);

    ScriptedServer piped({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc")}});
    // --progress draws the line even into a pipe, ending with the average speed; without it, a
    // pipe gets no escape codes.
    const Fetch forced = fetch({"--progress", QString::fromLatin1(piped.url("/x")), "-o", out}, out);
    EXPECT_TRUE(forced.err.contains("on average\n")) << forced.err.toStdString();
    const Fetch plain = fetch({QString::fromLatin1(piped.url("/x")), "-o", out}, out);
    EXPECT_FALSE(plain.err.contains("\x1b[K")) << "no terminal, no progress line";
}

TEST(CliFetch, UsageErrors)
{
    // 2147484 and 4294968 are the smallest whole seconds whose milliseconds exceed 2^31−1 and
    // 2^32−1; both, like zero, a negative limit, a missing or empty -o and two links, must be
    // refused.
    for (const QStringList &args :
         {QStringList{}, QStringList{"http://h/x", "-o"}, QStringList{"http://h/x", "-o", ""},
          QStringList{"http://h/x", "-o", "f", "--timeout", "0"},
          QStringList{"http://h/x", "-o", "f", "--timeout", "2147484"},
          QStringList{"http://h/x", "-o", "f", "--timeout", "4294968"},
          QStringList{"http://h/x", "-o", "f", "--max-time", "-1"}, QStringList{"a", "b", "-o", "f"}}) {
        // No output file is read; each refusal is status 2 and points to the help.
        const Fetch f = fetch(args, "");
        EXPECT_EQ(f.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(f.err.contains("Try 'clipsnare-cli fetch --help'")) << f.err.toStdString();
    }
}

} // namespace
