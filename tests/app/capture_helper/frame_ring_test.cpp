// The frame ring between the helper and the library: every record comes
// through whole and in order however the records fall on the ring's end,
// the writer never overwrites what the reader holds, and neither side
// takes the other's word for a count or a length.
#include "capture/ring_reader.h"
#include "ring_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace ring = pktwell::ring;

// A memory file as the library makes it, mapped here for the reader's side.
struct Shared {
    explicit Shared(std::size_t size, unsigned seals = F_SEAL_SHRINK | F_SEAL_GROW)
        : fd(memfd_create("ring-test", MFD_CLOEXEC | MFD_ALLOW_SEALING)), total(ring::kHeaderBytes + size)
    {
        if (fd >= 0 && ftruncate(fd, static_cast<off_t>(total)) == 0
            && (seals == 0 || fcntl(fd, F_ADD_SEALS, seals) == 0))
            mapping = static_cast<std::uint8_t *>(mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    }
    ~Shared()
    {
        if (mapping && mapping != MAP_FAILED)
            munmap(mapping, total);
        if (fd >= 0)
            close(fd);
    }
    ring::Header &header() { return *reinterpret_cast<ring::Header *>(mapping); }

    int fd;
    std::size_t total;
    std::uint8_t *mapping = nullptr;
};

std::string bytesOf(std::size_t length, std::uint32_t tag)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((tag * 31 + i) & 0xff);
    return bytes;
}

bool put(
    capture_helper::RingWriter &writer, std::uint32_t tag, const std::string &bytes,
    const std::function<bool()> &wait = [] { return false; })
{
    const std::uint32_t head[4] = {tag, 0, static_cast<std::uint32_t>(bytes.size()),
                                   static_cast<std::uint32_t>(bytes.size()) + 4};
    return writer.put(head, reinterpret_cast<const std::uint8_t *>(bytes.data()), wait);
}

// Lengths that land records on every kind of end: exactly at it, with
// under a header's room left, with room for the wrap marker.
TEST(FrameRing, RecordsComeWholeAndInOrderAcrossTheEnd)
{
    Shared shared(ring::kSmallest);
    ASSERT_NE(shared.mapping, MAP_FAILED);
    capture_helper::RingWriter writer;
    std::string why;
    ASSERT_TRUE(writer.attach(shared.fd, why)) << why;
    pktwell::RingReader reader(shared.mapping, ring::kSmallest, 65535);

    const std::size_t lengths[] = {0, 1, 7, 60, 1500, 9000, 65535, 65519, 65521, 33};
    std::uint32_t sent = 0, seen = 0;
    for (int round = 0; round < 400; ++round) {
        // Up to a third of the ring at a time, then everything is read.
        for (std::size_t put_ = 0; put_ < ring::kSmallest / 3;) {
            const std::string bytes = bytesOf(lengths[sent % std::size(lengths)], sent);
            ASSERT_TRUE(put(writer, sent, bytes)) << "record " << sent;
            put_ += bytes.size() + ring::kRecordHeader;
            ++sent;
        }
        ASSERT_TRUE(reader.written(writer.written()));
        pktwell::RingReader::Record record;
        while (reader.next(record) == pktwell::RingReader::Next::Record) {
            ASSERT_EQ(record.seconds, seen);
            const std::string expected = bytesOf(lengths[seen % std::size(lengths)], seen);
            ASSERT_EQ(std::string(record.bytes.begin(), record.bytes.end()), expected) << "record " << seen;
            EXPECT_EQ(record.length, expected.size() + 4);
            ++seen;
        }
        ASSERT_TRUE(reader.problem().empty()) << reader.problem();
    }
    EXPECT_EQ(seen, sent);
    EXPECT_GT(writer.written(), 100 * ring::kSmallest) << "round the ring many times";
}

// What the reader has not released is never written over: a full ring
// waits, and a wait that gives up fails the record.
TEST(FrameRing, AFullRingWaitsForTheReader)
{
    Shared shared(ring::kSmallest);
    capture_helper::RingWriter writer;
    std::string why;
    ASSERT_TRUE(writer.attach(shared.fd, why)) << why;
    const std::string frame = bytesOf(60000, 1);
    int fitted = 0;
    while (put(writer, 1, frame))
        ++fitted;
    EXPECT_EQ(fitted, static_cast<int>(ring::kSmallest / (frame.size() + ring::kRecordHeader)));
    // The reader releases what it read; the waiting writer goes on.
    int waits = 0;
    EXPECT_TRUE(put(writer, 2, frame, [&] {
        ++waits;
        shared.header().consumed.store(writer.written(), std::memory_order_release);
        return true;
    }));
    EXPECT_EQ(waits, 1);
}

TEST(FrameRing, NeitherSideTakesTheOthersWord)
{
    // The writer: a file that may shrink, one of the wrong size, no file.
    struct Refused {
        const char *what;
        std::size_t size;
        unsigned seals;
    } refused[] = {
        {"unsealed", ring::kSmallest, 0},
        {"too small", ring::kSmallest / 2, F_SEAL_SHRINK},
        {"too large", ring::kLargest * 2, F_SEAL_SHRINK},
    };
    for (const Refused &r : refused) {
        Shared shared(r.size, r.seals);
        capture_helper::RingWriter writer;
        std::string why;
        EXPECT_FALSE(writer.attach(shared.fd, why)) << r.what;
        EXPECT_FALSE(why.empty()) << r.what;
    }
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    capture_helper::RingWriter onPipe;
    std::string why;
    EXPECT_FALSE(onPipe.attach(pipeEnds[1], why));
    close(pipeEnds[0]);
    close(pipeEnds[1]);

    // A reader's count ahead of what was written ends the writing.
    {
        Shared shared(ring::kSmallest);
        capture_helper::RingWriter writer;
        ASSERT_TRUE(writer.attach(shared.fd, why));
        ASSERT_TRUE(put(writer, 1, bytesOf(100, 1)));
        shared.header().consumed.store(1 << 30);
        const std::string large = bytesOf(60000, 2);
        bool failed = false;
        for (int i = 0; i < 40 && !failed; ++i)
            failed = !put(writer, 2, large, [] { return true; });
        EXPECT_TRUE(failed);
    }

    // The reader: counts that go back or past the ring, lengths past the
    // bound, a record that crosses the end or runs past what was written.
    // Read as a ring of one page, so that an honest record reaches its end.
    constexpr std::size_t kPage = 4096;
    constexpr std::uint32_t kLargest = 4090;
    struct Hostile {
        const char *what;
        std::uint32_t captured;
        std::size_t at;
        std::uint64_t written;
        std::uint32_t largest = kLargest;
    } hostile[] = {
        {"longer than the largest record", 1001, 0, 1017, 1000},
        {"across the end of the ring", 100, kPage - 50, kPage - 50 + 116},
        {"past what was written", 100, 0, 60},
        {"a header cut short", 100, 0, 8},
        // Skipping the end would pass the count, and read on for ever.
        {"a count inside the end, too short for a header", 0, kPage - 8, kPage - 4},
        {"a count inside the end, after a wrap marker", ring::kWrap, kPage - 50, kPage - 30},
    };
    for (const Hostile &h : hostile) {
        Shared shared(ring::kSmallest);
        if (h.at + 16 <= kPage) {
            const std::uint32_t head[4] = {0, 0, h.captured, h.captured};
            std::memcpy(shared.mapping + ring::kHeaderBytes + h.at, head, sizeof head);
        }
        pktwell::RingReader reader(shared.mapping, kPage, h.largest);
        if (h.at > 0) {
            // An honest record first, up to where the hostile one lies.
            const std::uint32_t filler[4] = {0, 0, static_cast<std::uint32_t>(h.at - ring::kRecordHeader), 0};
            std::memcpy(shared.mapping + ring::kHeaderBytes, filler, sizeof filler);
            ASSERT_TRUE(reader.written(h.at));
            pktwell::RingReader::Record record;
            ASSERT_EQ(reader.next(record), pktwell::RingReader::Next::Record) << h.what;
        }
        ASSERT_TRUE(reader.written(h.written)) << h.what;
        pktwell::RingReader::Record record;
        EXPECT_EQ(reader.next(record), pktwell::RingReader::Next::Malformed) << h.what;
    }
    Shared shared(ring::kSmallest);
    pktwell::RingReader reader(shared.mapping, ring::kSmallest, 65535);
    EXPECT_FALSE(reader.written(ring::kSmallest + 1)) << "more than the ring holds";
    pktwell::RingReader again(shared.mapping, ring::kSmallest, 65535);
    ASSERT_TRUE(again.written(100));
    EXPECT_FALSE(again.written(50)) << "a count that goes back";
}

} // namespace
