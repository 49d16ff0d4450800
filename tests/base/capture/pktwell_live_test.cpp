// Live capture on the loopback adapter through the real libpcap (tests run as
// root).
#include "capture/pktwell.h"
#include "support/loopback.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <QTemporaryDir>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Enumerates the adapters afresh and returns the index of the one named lo. It returns -1 when no
// name matches or no record can be read.
int16_t loopbackIndex()
{
    const int32_t count = PktwellInit();
    for (int16_t i = 0; i < count; ++i) {
        AdapterInfo info{};
        if (pwGetAdapterInfo(i, &info) == 0 && std::strcmp(info.AdapterName, "lo") == 0)
            return i;
    }
    return -1;
}

// Copies the error text and releases the returned string with pwFreeString.
std::string errorText()
{
    char *text = pwGetErrorDescription();
    std::string s = text;
    pwFreeString(text);
    return s;
}

// Wraps a 32-bit integer in the tagged value pwSetParam takes.
ParamValue number(int32_t v)
{
    ParamValue p{};
    p.tag = PW_VT_I4;
    p.value.i4 = v;
    return p;
}

int32_t setParam(uint32_t code, int32_t v)
{
    const ParamValue p = number(v);
    return pwSetParam(code, &p);
}

class LiveLoopback : public testing::Test {
protected:
    void SetUp() override
    {
        // A callback that drops every notice, so parameter changes show nothing during the run.
        pwSetNoticeCallback([](const char *, const char *, void *) {}, nullptr);
        pwEnd();
        // Code 0 is the snap length, code 1 promiscuous mode and code 8 the capture mode; 8 is the
        // mode in which capture hands back a view of libpcap's buffer. Resetting them here keeps
        // one test's settings out of the next.
        setParam(0, 65536);
        setParam(1, 1);
        setParam(8, 8);
        lo = loopbackIndex();
        ASSERT_GE(lo, 0) << "no loopback adapter";
        ASSERT_EQ(pwSetCurrentAdapter(lo), 0);
    }
    void TearDown() override
    {
        pwEnd();
        PktwellTerminate();
    }

    // Sends a datagram now and then until `accept` takes a captured frame.
    template <class Accept> bool captureUntil(ByteArrayRef &frame, CaptureInfo &info, Accept accept)
    {
        // The loopback adapter may be quiet, so every tenth round sends a 200-byte datagram to
        // port 9. Every result, timeouts included, goes to accept, and after 10 seconds the loop
        // gives up.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        int round = 0;
        while (Clock::now() < deadline) {
            if (round++ % 10 == 0)
                testsupport::sendUdp(9, std::string(200, 'p'));
            const int32_t r = pwCapture(&frame, &info);
            if (accept(r))
                return true;
        }
        return false;
    }

    // Stays -1 until SetUp finds the loopback adapter.
    int16_t lo = -1;
};

TEST_F(LiveLoopback, SecondBeginFailsWhileTheFirstKeepsDelivering)
{
    ASSERT_EQ(pwBegin(20), 0) << errorText();
    EXPECT_EQ(pwGetLinkType(), 1) << "the loopback adapter has Ethernet headers on Linux";
    // A second begin is refused while the first capture stays open and keeps delivering.
    EXPECT_EQ(pwBegin(20), -1);
    EXPECT_EQ(errorText(), "Adpater not ready for capture: Use PKTWELL.pwBegin first");
    ByteArrayRef frame{};
    CaptureInfo info{};
    // Any frame will do; the datagrams sent by captureUntil make sure one arrives.
    ASSERT_TRUE(captureUntil(frame, info, [](int32_t r) { return r == 1; }));
    EXPECT_EQ(info.CapturedLength, static_cast<int32_t>(frame.count));
    EXPECT_GE(info.WireLength, info.CapturedLength);
}

// The default snap length keeps every frame whole, also those Linux hands
// over larger than 64 KiB: the loopback adapter carries IP packets of up to
// 65535 bytes under an Ethernet header. A frame cut short would lose the
// end of a TCP segment for good.
TEST_F(LiveLoopback, FramesLargerThan64KiBComeWhole)
{
    ASSERT_EQ(pwBegin(20), 0) << errorText();
    std::string datagram(65507, 'd'); // the largest UDP payload IPv4 carries
    // Marks the last four bytes, so a frame cut short anywhere would miss them.
    datagram.replace(datagram.size() - 4, 4, "TAIL");
    ByteArrayRef frame{};
    CaptureInfo info{};
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    bool seen = false;
    for (int round = 0; !seen && Clock::now() < deadline; ++round) {
        if (round % 10 == 0)
            testsupport::sendUdp(9, datagram);
        // Picks out this datagram's frame: 14 Ethernet + 20 IPv4 + 8 UDP + 65507 payload = 65549
        // bytes. That is beyond 65536, so the capture must not cap frames at 64 KiB.
        seen = pwCapture(&frame, &info) == 1 && info.WireLength == 14 + 20 + 8 + 65507;
    }
    ASSERT_TRUE(seen);
    // Captured length equals wire length and the marker sits at the very end, so the whole frame
    // came through.
    EXPECT_EQ(info.CapturedLength, info.WireLength);
    ASSERT_EQ(frame.count, static_cast<uint32_t>(info.WireLength));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(frame.data) + frame.count - 4, 4), "TAIL");
}

TEST_F(LiveLoopback, MemorySafeBoundaryOnRealFrames)
{
    // A snap length of 100 makes every datagram frame exactly 100 bytes.
    ASSERT_EQ(setParam(0, 100), 0);
    // Mode 100 copies each frame into the caller's array, which must be larger than the frame: an
    // array of exactly 100 elements is refused.
    ASSERT_EQ(setParam(8, 100), 0);
    ASSERT_EQ(pwBegin(20), 0) << errorText();
    std::vector<uint8_t> exact(100, 0xA5);
    ByteArrayRef frame{exact.data(), 100, 0, 0};
    CaptureInfo info{};
    // Waits for the -1 of a too-small array; CapturedLength is still filled.
    ASSERT_TRUE(captureUntil(frame, info, [&](int32_t r) { return r == -1; }));
    EXPECT_EQ(errorText(), "Buffer to small");
    EXPECT_EQ(info.CapturedLength, 100);

    // One spare element is enough. The accept check skips frames not cut to 100 bytes.
    std::vector<uint8_t> roomy(101, 0xA5);
    frame = {roomy.data(), 101, 0, 0};
    ASSERT_TRUE(captureUntil(frame, info, [&](int32_t r) { return r == 1 && info.CapturedLength == 100; }));
    EXPECT_EQ(roomy[100], 0xA5) << "elements past the frame keep their values";
    EXPECT_EQ(frame.data, roomy.data()) << "copied, not re-pointed";
    // Bytes 12 and 13 hold the EtherType. 0x0800 is IPv4, so the copy starts at the Ethernet
    // header.
    EXPECT_EQ(roomy[12], 0x08);
    EXPECT_EQ(roomy[13], 0x00);
}

TEST_F(LiveLoopback, DiskModeFileReadsBackWithTheSameFrames)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("live.cap").toStdString();
    // Each byte of the path becomes one UTF-16 unit, the text form code 2 takes for the dump file
    // name. wideName must stay alive while pwSetParam reads through the pointer.
    const std::u16string wideName(path.begin(), path.end());
    ParamValue name{};
    name.tag = PW_VT_TEXT;
    name.value.text.chars = reinterpret_cast<const uint16_t *>(wideName.data());
    name.value.text.length = static_cast<uint32_t>(wideName.size());
    ASSERT_EQ(pwSetParam(2, &name), 0);
    // Mode 1 writes frames to the dump file instead of handing them back.
    ASSERT_EQ(setParam(8, 1), 0);
    ASSERT_EQ(pwBegin(20), 0) << errorText();
    std::vector<CaptureInfo> seen;
    ByteArrayRef frame{};
    CaptureInfo info{};
    // Keeps the details of five captured frames to compare with the file afterwards.
    while (seen.size() < 5) {
        ASSERT_TRUE(captureUntil(frame, info, [](int32_t r) { return r == 1; }));
        seen.push_back(info);
    }
    // In this mode the frame descriptor is not filled, so its data stays null.
    EXPECT_EQ(frame.data, nullptr);
    // Ending the capture closes the dump file before libpcap reads it back.
    pwEnd();

    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t *file = pcap_open_offline(path.c_str(), errbuf);
    ASSERT_NE(file, nullptr) << errbuf;
    EXPECT_EQ(pcap_datalink(file), DLT_EN10MB);
    pcap_pkthdr *h;
    const u_char *d;
    // Records must come back in capture order with the same lengths and microseconds.
    for (const CaptureInfo &expected : seen) {
        ASSERT_EQ(pcap_next_ex(file, &h, &d), 1);
        EXPECT_EQ(static_cast<int32_t>(h->caplen), expected.CapturedLength);
        EXPECT_EQ(static_cast<int32_t>(h->len), expected.WireLength);
        EXPECT_EQ(static_cast<int32_t>(h->ts.tv_usec), expected.Microseconds);
    }
    // No record beyond the five seen was written.
    EXPECT_EQ(pcap_next_ex(file, &h, &d), PCAP_ERROR_BREAK);
    pcap_close(file);
}

// On Linux a blocking read may never return once traffic stops; on a quiet
// adapter the capture call must still come back after about the read timeout.
// A private network namespace gives a loopback adapter nobody else uses.
TEST(LiveQuietAdapter, CaptureReturnsAfterTheReadTimeout)
{
    // unshare moves only the calling process into the new namespace. It runs in a child, so the
    // test process keeps its own adapters.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each exit code tells the parent which step failed; the message at the end maps them.
        if (unshare(CLONE_NEWNET) != 0)
            _exit(10);
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        // lo starts down in a fresh namespace and is brought up before libpcap opens it.
        ifreq ifr{};
        std::strcpy(ifr.ifr_name, "lo");
        ifr.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
        ioctl(s, SIOCSIFFLAGS, &ifr);
        pwSetNoticeCallback([](const char *, const char *, void *) {}, nullptr);
        setParam(0, 65536);
        setParam(8, 8);
        const int16_t lo = loopbackIndex();
        if (lo < 0 || pwSetCurrentAdapter(lo) != 0 || pwBegin(20) != 0)
            _exit(11);
        ByteArrayRef frame{};
        CaptureInfo info{};
        // With no traffic in the namespace, each of five calls must end as a timeout (0) and
        // within 2 seconds.
        for (int i = 0; i < 5; ++i) {
            const auto start = Clock::now();
            if (pwCapture(&frame, &info) != 0)
                _exit(12);
            if (Clock::now() - start > std::chrono::seconds(2))
                _exit(13);
        }
        pwEnd();
        // _exit ends the child without running the exit handlers and destructors it inherited from
        // the test process.
        _exit(0);
    }
    int status = 0;
    // Waits for the child and requires a normal exit with status 0.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no namespace, 11: cannot open lo, 12: not a timeout, 13: hung";
}

} // namespace
