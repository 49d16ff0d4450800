// Capture files as a frame source, through the real libpcap.
#include "capture/pktwell.h"
#include "support/capture_files.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Three frames of 60, 1514 and 3 bytes. Every reading test expects them back byte for byte and in
// this order, and the cut-file test depends on the first two sizes.
const std::vector<Bytes> kFrames = {Bytes(60, 0x11), Bytes(1514, 0x22), Bytes{0x47, 0x45, 0x54}};

void writePcap(const QString &path)
{
    ASSERT_TRUE(testsupport::writeCaptureFile(path, kFrames));
}

// A minimal pcapng file: section header, one Ethernet interface, and one
// enhanced packet block per frame.
void writePcapng(const QString &path)
{
    QByteArray out;
    // Both helpers append the value's bytes in host order. The byte-order magic in the section
    // header lets a reader detect that order.
    auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char *>(&v), 2); };
    // Section header block: type, total length 28, byte-order magic, version 1.0, a 64-bit section
    // length of all ones meaning unknown, and the total length repeated at the end.
    u32(0x0A0D0D0A);
    u32(28);
    u32(0x1A2B3C4D);
    u16(1);
    u16(0);
    u32(0xFFFFFFFF);
    u32(0xFFFFFFFF);
    u32(28);
    // Interface description block of 20 bytes: link type 1 (Ethernet), a reserved field, snap
    // length 65535 and the closing length.
    u32(1);
    u32(20);
    u16(1);
    u16(0);
    u32(65535);
    u32(20);
    for (const Bytes &f : kFrames) {
        // Packet data is padded to a multiple of 4. The 3-byte frame gives 4, while 60 and 1514
        // stay... 1514 becomes 1516.
        const uint32_t padded = (static_cast<uint32_t>(f.size()) + 3) & ~3u;
        // Enhanced packet block: 28 bytes of fixed fields plus the 4-byte trailing length make the
        // 32 added to the padded data. Then come interface 0, timestamp high word 0 and low word
        // 1000000, and captured and original length, both the frame size.
        u32(6);
        u32(32 + padded);
        u32(0);
        u32(0);
        u32(1000000);
        u32(static_cast<uint32_t>(f.size()));
        u32(static_cast<uint32_t>(f.size()));
        out.append(reinterpret_cast<const char *>(f.data()), static_cast<qsizetype>(f.size()));
        out.append(QByteArray(static_cast<qsizetype>(padded - f.size()), '\0'));
        u32(32 + padded);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(out);
}

// Copies the library's error text and hands the original back to pwFreeString, so each string
// pwGetErrorDescription returns is freed here.
std::string errorText()
{
    char *text = pwGetErrorDescription();
    std::string s = text;
    pwFreeString(text);
    return s;
}

// Reads frames until pwCapture stops returning 1, checks that the stopping result is lastResult
// and that each frame's CapturedLength equals its byte count.
std::vector<Bytes> readAll(int32_t lastResult = PW_END_OF_FILE)
{
    std::vector<Bytes> frames;
    for (;;) {
        ByteArrayRef frame{};
        CaptureInfo info{};
        const int32_t r = pwCapture(&frame, &info);
        if (r != 1) {
            EXPECT_EQ(r, lastResult);
            break;
        }
        EXPECT_EQ(info.CapturedLength, static_cast<int32_t>(frame.count));
        frames.emplace_back(frame.data, frame.data + frame.count);
    }
    // Whatever ended the loop, even an error, one more call must report the end of the file.
    ByteArrayRef frame{};
    CaptureInfo info{};
    EXPECT_EQ(pwCapture(&frame, &info), PW_END_OF_FILE) << "the end is reported again";
    return frames;
}

class CaptureFile : public testing::Test {
protected:
    // Ending in both SetUp and TearDown keeps a file left open by one test from reaching the next.
    void SetUp() override { pwEnd(); }
    void TearDown() override { pwEnd(); }
    QTemporaryDir dir;
};

TEST_F(CaptureFile, DeliversEveryFrameOfPcapAndPcapng)
{
    for (bool ng : {false, true}) {
        const QString path = dir.filePath(ng ? "a.pcapng" : "a.pcap");
        ng ? writePcapng(path) : writePcap(path);
        ASSERT_EQ(pwOpenCaptureFile(path.toLocal8Bit().constData()), 0) << errorText();
        // While a file is the frame source, starting a live capture is refused.
        EXPECT_EQ(pwBegin(20), -1) << "a file capture is open";
        EXPECT_EQ(readAll(), kFrames) << (ng ? "pcapng" : "pcap");
        EXPECT_EQ(pwEnd(), 0);
    }
}

// The reader of encrypted connections needs to know what each frame starts with.
TEST_F(CaptureFile, TellsTheLinkTypeOfTheOpenCapture)
{
    EXPECT_EQ(pwGetLinkType(), -1) << "nothing open";
    for (const int linkType : {DLT_EN10MB, DLT_LINUX_SLL, DLT_LINUX_SLL2}) {
        const QString path = dir.filePath(QStringLiteral("link%1.pcap").arg(linkType));
        ASSERT_TRUE(testsupport::writeCaptureFile(path, kFrames, linkType));
        ASSERT_EQ(pwOpenCaptureFile(path.toLocal8Bit().constData()), 0) << errorText();
        EXPECT_EQ(pwGetLinkType(), linkType);
        EXPECT_EQ(pwEnd(), 0);
    }
}

TEST_F(CaptureFile, FileCutInsideARecordEndsCleanly)
{
    const QString path = dir.filePath("cut.pcap");
    writePcap(path);
    QFile file(path);
    // Keeps the 24-byte pcap file header, the first record whole (16-byte header plus 60 bytes)
    // and the second record's header with only 700 of its 1514 bytes.
    ASSERT_TRUE(file.resize(24 + 16 + 60 + 16 + 700));
    ASSERT_EQ(pwOpenCaptureFile(path.toLocal8Bit().constData()), 0);
    // Only the first frame comes back. The cut record ends the read with -1 rather than end of
    // file, and the text says the file ends early.
    EXPECT_EQ(readAll(-1), std::vector<Bytes>{kFrames[0]});
    EXPECT_NE(errorText().find("ends early"), std::string::npos) << errorText();
}

TEST_F(CaptureFile, UnreadableFilesFailWithLibpcapsReason)
{
    // Five sources libpcap cannot read: a zero-length file, plain text, a directory, a pcap cut to
    // 10 bytes (shorter than its header) and a path that does not exist.
    QFile(dir.filePath("empty")).open(QIODevice::WriteOnly);
    QFile junk(dir.filePath("junk"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a capture file, only words and more words");
    junk.close();
    QDir(dir.path()).mkdir("folder");
    writePcap(dir.filePath("short.pcap"));
    QFile(dir.filePath("short.pcap")).resize(10);

    for (const char *name : {"empty", "junk", "folder", "short.pcap", "missing"}) {
        ASSERT_EQ(pwSetCurrentAdapter(0), -1); // sets a text of ours first
        EXPECT_EQ(pwOpenCaptureFile(dir.filePath(name).toLocal8Bit().constData()), -1) << name;
        const std::string why = errorText();
        EXPECT_FALSE(why.empty()) << name;
        // The text set by the failed selection contains this word. Finding it would mean the
        // failed open kept the old text instead of giving libpcap's reason.
        EXPECT_EQ(why.find("Adpater"), std::string::npos) << name << ": libpcap's reason, got " << why;
        ByteArrayRef frame{};
        CaptureInfo info{};
        EXPECT_EQ(pwCapture(&frame, &info), -1) << "nothing is open after a failed open";
    }
}

} // namespace
