// The capture helper as the library's callers meet it: a C program of a
// user without rights opens lo through it, sends and reads back a frame,
// counts and asks for a kernel buffer through its control channel, and
// closes it within a second; the helper itself refuses what it does not
// know and ends when its reader goes, even with nothing to capture.
#include "capture/helper_capture.h"

#include "support/requirements.h"
#include "support/rightless_copies.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

namespace {

using testsupport::RightlessCopies;

// The next line the process says, within the time.
QString lineOf(QProcess &process, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!process.canReadLine() && clock.elapsed() < timeoutMs && process.state() == QProcess::Running)
        process.waitForReadyRead(100);
    return QString::fromUtf8(process.readLine()).trimmed();
}

QByteArray commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(CaptureHelper, ACCallerWithoutRightsCapturesSendsAndCountsThroughIt)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Root);
    RightlessCopies copies({"pktwell_c_caller"});
    ASSERT_TRUE(copies.problem().isEmpty()) << copies.problem().toStdString();
    QProcess caller;
    caller.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString marker = QStringLiteral("marker-%1").arg(QCoreApplication::applicationPid());
    copies.startAsNobody(caller, "pktwell_c_caller", {"lo", marker}, copies.environment());

    EXPECT_EQ(lineOf(caller), "begin 0");
    const qint64 first = RightlessCopies::helperOf(caller.processId());
    EXPECT_GT(first, 0) << "the library started the helper by itself";
    EXPECT_EQ(RightlessCopies::capabilities(caller.processId()), RightlessCopies::noCapabilities());
    EXPECT_EQ(lineOf(caller), "sent 0") << "a frame sent through the control channel";
    EXPECT_EQ(lineOf(caller), "seen 1") << "and read back from the adapter";
    const QRegularExpressionMatch stats = QRegularExpression("^stats 0 (\\d+) \\d+ \\d+$").match(lineOf(caller));
    ASSERT_TRUE(stats.hasMatch());
    EXPECT_GE(stats.captured(1).toInt(), 1) << "the kernel's counters, asked through the control channel";
    EXPECT_EQ(lineOf(caller), "buffer 0");
    EXPECT_EQ(lineOf(caller), "reopened 0");
    const qint64 second = RightlessCopies::helperOf(caller.processId());
    ASSERT_GT(second, 0);
    EXPECT_FALSE(RightlessCopies::running(first)) << "the first helper ended with pwEnd";
    EXPECT_TRUE(commandLine(second).contains(QByteArray("--buffer\0"
                                                        "8388608",
                                                        17)))
        << "the open after it has the kernel buffer asked for: " << commandLine(second).toStdString();

    caller.write("close\n");
    const QRegularExpressionMatch ended = QRegularExpression("^ended in (\\d+) ms$").match(lineOf(caller));
    ASSERT_TRUE(ended.hasMatch());
    EXPECT_LT(ended.captured(1).toInt(), 1000) << "a stop ends the helper within a second";
    EXPECT_FALSE(RightlessCopies::running(second)) << "and it is gone, not left behind";
    EXPECT_TRUE(caller.waitForFinished(5000));
}

// Both ways the frames come: through the shared ring, and as pcap records
// through the pipe where no ring can be made. A frame sent comes back
// whole with its lengths, and the counters count it.
TEST(CaptureHelper, FramesComeThroughTheRingAndThroughThePipe)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Root);
    for (const std::size_t ring : {pktwell::ring::kDefault, std::size_t{0}}) {
        pktwell::LiveOptions options;
        options.adapter = "lo";
        options.timeoutMs = 20;
        std::string why;
        const auto helper = pktwell::HelperCapture::start(CLIPSNARE_BIN_DIR "/clipsnare-capture", options, why, ring);
        ASSERT_TRUE(helper) << why;
        std::vector<std::uint8_t> frame(1200, 0x5a);
        frame[12] = 0x88;
        frame[13] = 0xb5;
        const std::string marker = "ring-" + std::to_string(ring) + "-" + std::to_string(::getpid());
        std::copy(marker.begin(), marker.end(), frame.begin() + 14);
        ASSERT_EQ(helper->send(frame.data(), frame.size()), 0);
        bool seen = false;
        QElapsedTimer clock;
        clock.start();
        while (!seen && clock.elapsed() < 5000) {
            pcap_pkthdr *header = nullptr;
            const u_char *data = nullptr;
            const auto next = helper->next(header, data, 100);
            ASSERT_NE(next, pktwell::CaptureBackend::Next::Failed) << helper->reason();
            seen = next == pktwell::CaptureBackend::Next::Frame && header->caplen == frame.size()
                   && header->len == frame.size() && std::equal(frame.begin(), frame.end(), data);
        }
        EXPECT_TRUE(seen) << "ring of " << ring;
        pcap_stat counters{};
        ASSERT_TRUE(helper->stats(counters)) << helper->reason();
        EXPECT_GE(counters.ps_recv, 1u);
    }
}

// A helper that ends is a lost adapter, with the helper's own reason when
// it gave one. Played by a script that opens, says what it says, and ends.
TEST(CaptureHelper, AHelperThatEndsIsALostAdapterWithItsReason)
{
    struct Case {
        const char *said;
        const char *reason;
    } cases[] = {
        {"error The interface disappeared", "The interface disappeared (the capture helper ended)"},
        {"error socket: Network is down", "socket: Network is down (the capture helper ended)"},
        {"", "The interface disappeared (the capture helper ended)"},
        {"warning error here", "The interface disappeared (the capture helper ended)"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString script = dir.filePath("helper.sh");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("#!/bin/sh\necho 'open 1 65535' >&2\n"
                                  "printf '\\324\\303\\262\\241\\002\\000\\004\\000'\n"
                                  "printf '\\000\\000\\000\\000\\000\\000\\000\\000'\n"
                                  "printf '\\377\\377\\000\\000\\001\\000\\000\\000'\n"
                                  "echo '%1' >&2\n")
                       .arg(c.said)
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const std::size_t ring : {pktwell::ring::kDefault, std::size_t{0}}) {
            std::string why;
            const auto helper = pktwell::HelperCapture::start(QFile::encodeName(script).toStdString(),
                                                              pktwell::LiveOptions{}, why, ring);
            ASSERT_TRUE(helper) << why;
            pcap_pkthdr *header = nullptr;
            const u_char *data = nullptr;
            pktwell::CaptureBackend::Next next = pktwell::CaptureBackend::Next::Waited;
            for (int i = 0; i < 50 && next == pktwell::CaptureBackend::Next::Waited; ++i)
                next = helper->next(header, data, 100);
            EXPECT_EQ(next, pktwell::CaptureBackend::Next::Failed) << c.said;
            EXPECT_EQ(helper->reason(), c.reason) << c.said << ", ring of " << ring;
        }
    }
}

// The helper started directly: what it refuses, and its end when its
// reader goes on an adapter where nothing arrives (a filter no frame
// passes).
TEST(CaptureHelper, ItRefusesWhatItDoesNotKnowAndEndsWithItsReader)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Root);
    struct Case {
        const char *what;
        QStringList arguments;
        QByteArray said;
    } refused[] = {
        {"an unknown option", {"--adapter", "lo", "--bogus", "1"}, "error unknown option --bogus\n"},
        {"no adapter", {"--snaplen", "100"}, "error no --adapter\n"},
        {"a snap length that is no number", {"--adapter", "lo", "--snaplen", "x"}, "error bad value for --snaplen\n"},
        {"an option without its value", {"--adapter"}, "error option --adapter needs a value\n"},
    };
    for (const Case &c : refused) {
        QProcess helper;
        helper.start(CLIPSNARE_BIN_DIR "/clipsnare-capture", c.arguments);
        ASSERT_TRUE(helper.waitForFinished(5000)) << c.what;
        EXPECT_EQ(helper.exitCode(), 2) << c.what;
        EXPECT_EQ(helper.readAllStandardError(), c.said) << c.what;
    }

    const QStringList quiet = {"--adapter", "lo", "--filter", "ether proto 0x88b6", "--timeout", "20"};
    // Open once its rights are given up.
    const auto capturing = [](qint64 helper) {
        return testsupport::waitUntil(
            [&] { return RightlessCopies::capabilities(helper) == RightlessCopies::noCapabilities(); }, 5000);
    };

    // The reader of its frames takes the stream's header and goes; the
    // control channel stays open. The shell says "ended" once both ends of
    // the pipe have.
    QProcess shell;
    shell.start("sh", QStringList{"-c", "\"$0\" \"$@\" | head -c 24 >/dev/null; echo ended; sleep 60",
                                  CLIPSNARE_BIN_DIR "/clipsnare-capture"}
                          + quiet);
    ASSERT_TRUE(shell.waitForStarted());
    EXPECT_TRUE(testsupport::waitUntil([&] { return shell.readAllStandardOutput().contains("ended"); }, 3000))
        << "the helper ended when its frames had no reader";
    shell.kill();
    shell.waitForFinished();

    // The process that started it is killed, pipes and all left open.
    QProcess parent;
    parent.start("sh", QStringList{"-c", "exec 3<&0; \"$0\" \"$@\" 0<&3 & wait", CLIPSNARE_BIN_DIR "/clipsnare-capture"}
                           + quiet);
    ASSERT_TRUE(parent.waitForStarted());
    qint64 helper = 0;
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return (helper = RightlessCopies::helperOf(parent.processId())) > 0; }, 5000));
    ASSERT_TRUE(capturing(helper));
    ::kill(static_cast<pid_t>(parent.processId()), SIGKILL);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !RightlessCopies::running(helper); }, 2000))
        << "the helper ended with its parent";
    parent.waitForFinished();
}

} // namespace
