// One stream put back in order from ranges at 64-bit offsets: each byte
// handed on once and in order, the first bytes to arrive winning, those
// that came again differently counted, and the bounds on waiting bytes and
// pieces holding.
#include "traffic/reassembler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Wraps the string's bytes without copying them, so the string must outlive the view.
decoding::ByteView view(const std::string &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()};
}

TEST(Reassembler, BytesComeOutOnceInOrderAndTheFirstWin)
{
    // Each case adds its (offset, bytes) pieces in the listed order; expected is everything handed
    // on, and differing is the count of overlaps met with other bytes.
    struct {
        const char *what;
        std::vector<std::pair<std::uint64_t, std::string>> pieces;
        std::string expected;
        std::uint64_t differing;
    } cases[] = {
        {"in order", {{0, "abc"}, {3, "def"}}, "abcdef", 0},
        {"out of order", {{3, "def"}, {0, "abc"}}, "abcdef", 0},
        {"a gap keeps what follows it back", {{0, "ab"}, {4, "ef"}}, "ab", 0},
        {"the gap filled", {{0, "ab"}, {4, "ef"}, {2, "cd"}}, "abcdef", 0},
        {"a waiting piece sent again alike", {{3, "de"}, {3, "de"}, {0, "abc"}}, "abcde", 0},
        {"a waiting piece sent again otherwise", {{3, "de"}, {3, "XY"}, {0, "abc"}}, "abcde", 1},
        {"a gap filled by a piece that also covers waiting bytes otherwise", {{4, "ef"}, {0, "abcdXf"}}, "abcdef", 1},
        // Counted once for each waiting piece met with other bytes.
        {"a piece over two waiting ones and the gap between", {{2, "c"}, {4, "e"}, {1, "bCdE"}, {0, "a"}}, "abcde", 2},
        {"handed-on bytes sent again are not compared", {{0, "abc"}, {1, "XYd"}}, "abcd", 0},
    };
    for (const auto &c : cases) {
        traffic::ReassemblyTally tally;
        // Bounds large enough that no case is refused; each case gets a fresh stream and tally.
        traffic::Reassembler stream({.heldBytes = 1 << 20, .pieces = 16}, &tally);
        std::string out;
        for (const auto &[offset, bytes] : c.pieces)
            EXPECT_TRUE(stream.add(offset, view(bytes), [&](decoding::ByteView b) { out.append(b.begin(), b.end()); }))
                << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_EQ(tally.differingOverlaps, c.differing) << c.what;
        // position is the offset of the next byte to hand on, so from a start at 0 it equals the
        // count handed on.
        EXPECT_EQ(stream.position(), out.size()) << c.what;
    }
}

TEST(Reassembler, OffsetsPast4GiB)
{
    traffic::Reassembler stream({.heldBytes = 1 << 20, .pieces = 16});
    const std::uint64_t far = 1ull << 32;
    std::string out;
    const auto append = [&](decoding::ByteView b) { out.append(b.begin(), b.end()); };
    EXPECT_TRUE(stream.add(far + 1, view("b"), append));
    // If offsets wrapped at 32 bits, far + 1 would read as 1, inside these 1000 bytes, and would
    // be handed on or dropped.
    EXPECT_TRUE(stream.add(0, view(std::string(1000, 'x')), append));
    EXPECT_EQ(out.size(), 1000u);
    EXPECT_EQ(stream.pieces(), 1u) << "4 GiB ahead is not wrapped onto the start";
    EXPECT_EQ(stream.heldBytes(), 1u);
}

// Segments that follow each other after a gap wait as one piece; pieces
// apart count one each, up to the bound.
TEST(Reassembler, PiecesAreBounded)
{
    traffic::Reassembler joined({.heldBytes = 1 << 20, .pieces = 4});
    // Ten adjacent 10-byte segments from 100 to 199 join into one 100-byte piece, since nothing at
    // 0 lets them pass.
    for (std::uint64_t at = 100; at < 200; at += 10)
        EXPECT_TRUE(joined.add(at, view("0123456789"), [](decoding::ByteView) {}));
    EXPECT_EQ(joined.pieces(), 1u);
    EXPECT_EQ(joined.heldBytes(), 100u);

    traffic::Reassembler apart({.heldBytes = 1 << 20, .pieces = 4});
    // One-byte pieces at 10, 20, 30 and 40 have gaps between them, so each is its own piece; the
    // fifth, at 50, goes past the bound of four.
    std::uint64_t at = 10;
    for (int i = 0; i < 4; ++i, at += 10)
        EXPECT_TRUE(apart.add(at, view("x"), [](decoding::ByteView) {}));
    EXPECT_FALSE(apart.add(at, view("x"), [](decoding::ByteView) {})) << "the fifth piece apart";
}

TEST(Reassembler, WaitingBytesAreBoundedAndWhatWouldPassIsNotKept)
{
    traffic::Reassembler stream({.heldBytes = 10, .pieces = 16});
    // Bytes 5 to 12 wait, so 8 are held.
    EXPECT_TRUE(stream.add(5, view("12345678"), [](decoding::ByteView) {}));
    // Same start, with bytes 13 and 14 new: 10 held, exactly the bound.
    EXPECT_TRUE(stream.add(5, view("1234567890"), [](decoding::ByteView) {})) << "two new bytes fit";
    // One more waiting byte would make 11 held.
    EXPECT_FALSE(stream.add(20, view("x"), [](decoding::ByteView) {}));
    EXPECT_EQ(stream.heldBytes(), 10u);
    std::string out;
    // Bytes from 0 pass straight on and reach offset 5, which releases the ten waiting bytes
    // behind them.
    EXPECT_TRUE(stream.add(0, view("abcde"), [&](decoding::ByteView b) { out.append(b.begin(), b.end()); }))
        << "bytes in order are never refused";
    EXPECT_EQ(out, "abcde1234567890");
    EXPECT_EQ(stream.heldBytes(), 0u);
}

} // namespace
