// The first bytes of a byte stream, from pieces in any order.
#include "traffic/stream_prefix.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Views the string's bytes without copying, so each string must outlive the add that reads it.
std::span<const std::uint8_t> bytes(const std::string &text)
{
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

std::string text(std::span<const std::uint8_t> view)
{
    return {reinterpret_cast<const char *>(view.data()), view.size()};
}

// A limit of 64 holds every case whole, so only order, repeats and gaps decide contiguous(), which
// ends at the first gap after offset 0.
TEST(StreamPrefix, PiecesInAnyOrderTwiceOrOverlapping)
{
    struct {
        const char *why;
        std::vector<std::pair<std::uint64_t, std::string>> pieces;
        std::string contiguous;
    } cases[] = {
        {"in order", {{0, "abc"}, {3, "def"}}, "abcdef"},
        {"out of order", {{3, "def"}, {0, "abc"}}, "abcdef"},
        {"a gap keeps what follows it back", {{0, "ab"}, {4, "ef"}}, "ab"},
        {"the gap filled", {{0, "ab"}, {4, "ef"}, {2, "cd"}}, "abcdef"},
        {"twice", {{0, "abc"}, {0, "abc"}}, "abc"},
        {"overlapping", {{0, "abcd"}, {2, "cdef"}}, "abcdef"},
        {"nothing from the start", {{1, "bc"}}, ""},
    };
    for (const auto &c : cases) {
        traffic::StreamPrefix stream(64);
        for (const auto &[offset, piece] : c.pieces)
            EXPECT_TRUE(stream.add(offset, bytes(piece))) << c.why;
        EXPECT_EQ(text(stream.contiguous()), c.contiguous) << c.why;
    }
}

TEST(StreamPrefix, NothingPastTheLimit)
{
    // A limit of 8 keeps bytes 0 to 7 of the first piece and makes the stream full.
    traffic::StreamPrefix stream(8);
    EXPECT_TRUE(stream.add(0, bytes("0123456789")));
    EXPECT_EQ(text(stream.contiguous()), "01234567");
    EXPECT_TRUE(stream.full());
    EXPECT_TRUE(stream.add(20, bytes("far away"))) << "bytes past the limit are dropped, not refused";
    EXPECT_LE(stream.heldBytes(), 8u);
}

TEST(StreamPrefix, TooManyPiecesGiveTheStreamUp)
{
    traffic::StreamPrefix stream(4096);
    std::size_t i = 0;
    // One-byte pieces ten apart, starting at 1, never join offset 0 or each other. The loop
    // expects exactly kMostPieces of them to be kept and the next one refused.
    for (; i <= traffic::StreamPrefix::kMostPieces; ++i)
        if (!stream.add(10 * i + 1, bytes("x")))
            break;
    EXPECT_EQ(i, traffic::StreamPrefix::kMostPieces) << "the piece past the bound gives up";
    EXPECT_FALSE(stream.add(0, bytes("a"))) << "and it stays given up";
    // Giving up drops everything that was held.
    EXPECT_TRUE(stream.contiguous().empty());
    EXPECT_EQ(stream.heldBytes(), 0u);
}

} // namespace
