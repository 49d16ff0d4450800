// One direction of a TCP connection put back in order: each byte handed on
// once and in order, across the sequence numbers' wrap, within the bound on
// what waits.
#include "traffic/tcp_reassembler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

decoding::ByteView view(const std::string &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()};
}

struct ReassemblyCase {
    const char *what;
    std::uint32_t first; // the direction's first sequence number
    std::vector<std::pair<std::uint32_t, std::string>> segments; // sequence, bytes
    std::string expected;
};

class Reassembly : public testing::TestWithParam<ReassemblyCase> {};

TEST_P(Reassembly, BytesComeOutOnceAndInOrder)
{
    traffic::TcpReassembler stream(1 << 20);
    stream.start(GetParam().first);
    std::string out;
    for (const auto &[sequence, bytes] : GetParam().segments)
        EXPECT_TRUE(stream.add(sequence, view(bytes), [&](decoding::ByteView b) {
            out.append(reinterpret_cast<const char *>(b.data()), b.size());
        }));
    EXPECT_EQ(out, GetParam().expected) << GetParam().what;
    EXPECT_EQ(stream.heldBytes(), 0u) << GetParam().what;
    EXPECT_EQ(stream.position(), GetParam().expected.size()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Tcp, Reassembly,
    testing::Values(
        ReassemblyCase{"in order across the wrap",
                       0xFFFFFFF0,
                       {{0xFFFFFFF0, "0123456789abcdef"}, {0, "ghij"}},
                       "0123456789abcdefghij"},
        ReassemblyCase{"one segment across the wrap", 0xFFFFFFFE, {{0xFFFFFFFE, "0123"}, {2, "45"}}, "012345"},
        ReassemblyCase{"out of order across the wrap",
                       0xFFFFFFF0,
                       {{0, "ghij"}, {0xFFFFFFF0, "0123456789abcdef"}},
                       "0123456789abcdefghij"},
        ReassemblyCase{
            "duplicate", 0xFFFFFFF0, {{0xFFFFFFF0, "0123"}, {0xFFFFFFF0, "0123"}, {0xFFFFFFF4, "45"}}, "012345"},
        ReassemblyCase{"duplicate of a waiting segment", 100, {{104, "45"}, {104, "45"}, {100, "0123"}}, "012345"},
        ReassemblyCase{"overlap with equal bytes",
                       0xFFFFFFF0,
                       {{0xFFFFFFF0, "0123"}, {0xFFFFFFF2, "2345"}, {0xFFFFFFF6, "6"}},
                       "0123456"},
        // What was handed on stays handed on: the first bytes win.
        ReassemblyCase{"overlap with different bytes", 100, {{100, "0123"}, {102, "XY45"}}, "012345"},
        ReassemblyCase{
            "early overlap", 0xFFFFFFF0, {{0xFFFFFFF4, "45"}, {0xFFFFFFF3, "345"}, {0xFFFFFFF0, "012"}}, "012345"},
        ReassemblyCase{
            "a waiting segment grown by a longer one", 100, {{103, "3"}, {103, "345"}, {100, "012"}}, "012345"},
        ReassemblyCase{"from before the start", 0xFFFFFFF0, {{0xFFFFFF00, "old"}, {0xFFFFFFF0, "a"}}, "a"},
        ReassemblyCase{"an empty segment", 100, {{100, ""}, {100, "ab"}}, "ab"}));

TEST(TcpReassembler, EarlyBytesPastTheBoundGiveTheDirectionUp)
{
    traffic::TcpReassembler stream(10);
    stream.start(0);
    const std::string bytes(8, 'x');
    EXPECT_TRUE(stream.add(100, view(bytes), [](decoding::ByteView) {}));
    EXPECT_FALSE(stream.add(200, view(bytes), [](decoding::ByteView) {})) << "a gap past the bound";
    EXPECT_EQ(stream.heldBytes(), 8u) << "what would pass the bound is not kept";
    stream.abandon();
    EXPECT_TRUE(stream.lost());
    EXPECT_EQ(stream.heldBytes(), 0u);
    std::string out;
    stream.add(0, view("late"), [&](decoding::ByteView b) { out.append(b.begin(), b.end()); });
    EXPECT_TRUE(out.empty()) << "a lost direction hands on nothing more";
}

// Each waiting segment apart from the others costs more than its bytes:
// their number is bounded as well, one-byte segments with a gap between
// each give the direction up long before the bytes would.
TEST(TcpReassembler, SegmentsApartAreBoundedByTheirNumber)
{
    traffic::TcpReassembler stream(1 << 20);
    stream.start(0);
    bool refused = false;
    for (std::uint32_t at = 2; at < 200000 && !refused; at += 2)
        refused = !stream.add(at, view("x"), [](decoding::ByteView) {});
    EXPECT_TRUE(refused) << "100,000 one-byte segments apart";
}

TEST(TcpReassembler, NothingBeforeTheStart)
{
    traffic::TcpReassembler stream(100);
    std::string out;
    EXPECT_TRUE(stream.add(0, view("early"), [&](decoding::ByteView b) { out.append(b.begin(), b.end()); }));
    EXPECT_FALSE(stream.started());
    EXPECT_TRUE(out.empty());
}

} // namespace
