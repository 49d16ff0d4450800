// The capture helper's stream read as it arrives: records whole and in
// order whatever the pieces, and a stream that is not one, or a record
// past the bounds, refused.
#include "capture/record_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the four bytes of value in the host's memory order, reversed first when swapped is set,
// so a stream built with swapped true is in the byte order opposite the host's.
void put(Bytes &out, std::uint32_t value, bool swapped = false)
{
    if (swapped)
        value = __builtin_bswap32(value);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Builds the 24-byte global header from six words: magic, version, two zero words, the snap
// length, and link type 1. The link type is what linkType() must later report.
Bytes header(std::uint32_t magic = 0xa1b2c3d4, std::uint32_t snap = 65535, bool swapped = false)
{
    Bytes out;
    put(out, magic, swapped);
    put(out, 0x00040002, swapped); // version 2.4, as two halves
    put(out, 0, swapped);
    put(out, 0, swapped);
    put(out, snap, swapped);
    put(out, 1, swapped);
    return out;
}

// Appends a 16-byte record header (seconds, fraction, captured length, original length) and then
// the bytes. The original length is always 10 more than the captured one, which is how the tests
// tell that Record::length reports the original length.
void record(Bytes &out, std::uint32_t seconds, std::uint32_t fraction, const std::string &bytes, bool swapped = false)
{
    put(out, seconds, swapped);
    put(out, fraction, swapped);
    put(out, static_cast<std::uint32_t>(bytes.size()), swapped);
    put(out, static_cast<std::uint32_t>(bytes.size()) + 10, swapped);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

TEST(RecordStream, RecordsComeWholeWhateverThePieces)
{
    struct Case {
        const char *what;
        std::uint32_t magic;
        bool swapped;
        // The microseconds expected for a fraction of 250000. It stays 250000 under the
        // microsecond magic and becomes 250 under the nanosecond one, so the reader divides
        // nanoseconds by 1000.
        std::int32_t micros;
    } cases[] = {
        {"microseconds", 0xa1b2c3d4, false, 250000},
        {"nanoseconds", 0xa1b23c4d, false, 250},
        {"the other byte order", 0xa1b2c3d4, true, 250000},
    };
    for (const Case &c : cases) {
        Bytes stream = header(c.magic, 65535, c.swapped);
        // Three records: a short one, a 3000-byte one larger than every piece size but the whole
        // stream, and an empty one, which must still come back as a record.
        record(stream, 1800000000, 250000, "first", c.swapped);
        record(stream, 1800000001, 250000, std::string(3000, 'x'), c.swapped);
        record(stream, 1800000002, 250000, "", c.swapped);
        // Pieces of 1 byte split every field. Pieces of 7 fall out of step with the 4-byte words
        // and 16-byte headers. The whole stream in one feed tests the case with no splits at all.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
            pktwell::RecordStream reader;
            std::vector<std::string> seen;
            for (std::size_t at = 0; at < stream.size(); at += piece) {
                // The last piece is whatever is left. The stream is 24 + 21 + 3016 + 16 = 3077
                // bytes, so with pieces of 7 the final feed is 3077 - 7 * 439 = 4 bytes.
                reader.feed({stream.data() + at, std::min(piece, stream.size() - at)});
                pktwell::RecordStream::Record r;
                // next is drained after every feed, since one feed can complete several records or
                // none at all.
                while (reader.next(r) == pktwell::RecordStream::Next::Record) {
                    seen.emplace_back(r.bytes.begin(), r.bytes.end());
                    EXPECT_EQ(r.length, r.bytes.size() + 10) << c.what;
                    EXPECT_EQ(r.microseconds, c.micros) << c.what;
                }
            }
            ASSERT_EQ(seen.size(), 3u) << c.what << ", pieces of " << piece;
            EXPECT_EQ(seen[0], "first");
            EXPECT_EQ(seen[1].size(), 3000u);
            EXPECT_TRUE(seen[2].empty());
            EXPECT_EQ(reader.linkType(), 1u);
            // 3016 is the largest record here, 16 header bytes plus 3000 payload bytes. A single
            // feed can also bring up to one piece beyond it.
            EXPECT_LE(reader.heldBytes(), 3016u + piece) << "one record and what follows it";
        }
    }
}

// As the helper's reader reads: straight into the stream's room, asking for
// far more than comes each time. Storage stays one record and that room.
TEST(RecordStream, ReadInPlaceHoldsOneRecordAndTheRoomAskedFor)
{
    Bytes stream = header();
    // Each record's seconds field is its index, and its payload is one letter cycling a to z, so a
    // record out of order or torn shows up in the checks below.
    for (std::uint32_t i = 0; i < 500; ++i)
        record(stream, i, 0, std::string(3000, static_cast<char>('a' + i % 26)));
    // 4099 is no multiple of the 3016-byte records, so the reads end at a different offset inside
    // a record each time.
    constexpr std::size_t kAsked = 64 * 1024, kCame = 4099;
    pktwell::RecordStream reader;
    std::uint32_t seen = 0;
    for (std::size_t at = 0; at < stream.size(); at += kCame) {
        // room must come before the write and commit after it. room hands back writable space of
        // at least the size asked for at the end of what is held, and commit counts only the bytes
        // actually written into it.
        const std::span<std::uint8_t> room = reader.room(kAsked);
        ASSERT_GE(room.size(), kAsked);
        const std::size_t came = std::min(kCame, stream.size() - at);
        std::memcpy(room.data(), stream.data() + at, came);
        reader.commit(came);
        pktwell::RecordStream::Record r;
        while (reader.next(r) == pktwell::RecordStream::Next::Record) {
            ASSERT_EQ(r.seconds, seen);
            ASSERT_EQ(r.bytes.size(), 3000u);
            EXPECT_EQ(r.bytes.front(), 'a' + seen % 26);
            EXPECT_EQ(r.bytes.back(), 'a' + seen % 26);
            ++seen;
        }
        // The bound allows one 3016-byte record held back, the latest read, and the room asked
        // for. It does not grow with the 500 records read.
        EXPECT_LE(reader.storedBytes(), 3016 + kCame + kAsked);
    }
    EXPECT_EQ(seen, 500u);
}

TEST(RecordStream, WhatIsNoStreamOrPastTheBoundsIsRefused)
{
    struct Case {
        const char *what;
        Bytes stream;
    };
    // With a snap length of 65535, a 70000-byte record is longer than the header allows.
    Bytes tooLong = header(0xa1b2c3d4, 65535);
    record(tooLong, 1, 0, std::string(70000, 'x'));
    // The snap length here is raised above the 65535 used elsewhere, and the record is one byte
    // past kLargestRecord.
    Bytes pastSnap = header(0xa1b2c3d4, 262144);
    record(pastSnap, 1, 0, std::string(pktwell::RecordStream::kLargestRecord + 1, 'x'));
    // Twenty-four bytes is a full header's length, but its first word matches no magic.
    Bytes text(24, 'a');
    const Case cases[] = {
        {"not pcap", text},
        {"a snap length of 0", header(0xa1b2c3d4, 0)},
        {"longer than the snap length", tooLong},
        {"longer than the largest record", pastSnap},
    };
    for (const Case &c : cases) {
        pktwell::RecordStream reader;
        // The whole stream goes in as one feed, so each refusal happens within a single next.
        reader.feed(c.stream);
        pktwell::RecordStream::Record r;
        EXPECT_EQ(reader.next(r), pktwell::RecordStream::Next::Malformed) << c.what;
        EXPECT_FALSE(reader.problem().empty()) << c.what;
        // Once refused, the reader keeps answering Malformed; it does not move on to later bytes.
        EXPECT_EQ(reader.next(r), pktwell::RecordStream::Next::Malformed) << c.what << ": and it stays so";
    }
}

} // namespace
