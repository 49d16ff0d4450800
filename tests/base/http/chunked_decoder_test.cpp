// The chunked coding undone by its one decoder, under the own client's
// strict rules (the body out of well-formed replies however the bytes
// arrive, a named refusal of any framing that is not) and under the passive
// reader's lenient ones.
#include "http/chunked_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using http::ChunkedDecoder;

// Collects what one run of the decoder produced: its last result, the body bytes handed to the
// callback, the problem text, and how far into the whole input it stopped.
struct Fed {
    ChunkedDecoder::Result result;
    std::string body;
    std::string problem;
    std::size_t used = 0; // of the bytes fed, when it ended
};

// The bytes in pieces of `piece` bytes (0: at once).
Fed feed(const std::string &bytes, std::size_t piece = 0, ChunkedDecoder::Rules rules = ChunkedDecoder::kStrict)
{
    ChunkedDecoder decoder(rules);
    Fed fed{ChunkedDecoder::Result::NeedMore, {}, {}};
    // step is the piece size, or the whole input at once when piece is 0. For example, 11 bytes in
    // pieces of 3 are fed at offsets 0, 3, 6 and 9, and substr trims the last piece to 2 bytes.
    const std::size_t step = piece > 0 ? piece : std::max<std::size_t>(bytes.size(), 1);
    // Feeding stops at the first result other than NeedMore, so bytes after Done or Malformed
    // never reach the decoder.
    for (std::size_t at = 0; at < bytes.size() && fed.result == ChunkedDecoder::Result::NeedMore; at += step) {
        const std::string_view part = std::string_view(bytes).substr(at, step);
        std::size_t used = 0;
        // used reports how many bytes of this piece the decoder took. Body bytes arrive through
        // the callback, possibly split across calls, and are appended in order.
        fed.result = decoder.feed(decoding::ByteView(reinterpret_cast<const std::uint8_t *>(part.data()), part.size()),
                                  used, [&](decoding::ByteView b) { fed.body.append(b.begin(), b.end()); });
        // Adding at turns the per-piece count into an offset in the whole input. The
        // trailing-message test finds where the decoder stopped this way.
        fed.used = at + used;
    }
    fed.problem = decoder.problem();
    return fed;
}

// Each reply is fed at once and in pieces of 1, 2, 3 and 7 bytes, so size lines, CR LF pairs and
// data get split at many positions across calls. The body must come out identical every time.
TEST(ChunkedDecoder, WellFormedRepliesInAnyPieces)
{
    struct Case {
        const char *what;
        std::string wire;
        std::string body;
    };
    const Case cases[] = {
        {"two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world"},
        {"upper- and lower-case sizes", "A\r\n0123456789\r\nb\r\nabcdefghijk\r\n0\r\n\r\n", "0123456789abcdefghijk"},
        {"extensions after the size", "5;name=value\r\nhello\r\n5 ;x\r\nthere\r\n0;last\r\n\r\n", "hellothere"},
        {"a trailer", "3\r\nabc\r\n0\r\nExpires: never\r\nX-Check: 1\r\n\r\n", "abc"},
        {"leading zeros", "0005\r\nhello\r\n0\r\n\r\n", "hello"},
        {"nothing but the last chunk", "0\r\n\r\n", ""},
    };
    for (const Case &c : cases)
        for (std::size_t piece : {0, 1, 2, 3, 7}) {
            const Fed fed = feed(c.wire, piece);
            EXPECT_EQ(fed.result, ChunkedDecoder::Result::Done) << c.what << " in pieces of " << piece;
            EXPECT_EQ(fed.body, c.body) << c.what << " in pieces of " << piece;
        }
}

TEST(ChunkedDecoder, BytesAfterTheLastChunkAreNoPartOfTheBody)
{
    const std::string wire = "3\r\nabc\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n";
    const Fed fed = feed(wire);
    // "3\r\nabc\r\n0\r\n\r\n" is 3 + 5 + 3 + 2 = 13 bytes, so used is 13 and the remainder starts
    // at the status line.
    EXPECT_EQ(fed.result, ChunkedDecoder::Result::Done);
    EXPECT_EQ(fed.body, "abc");
    EXPECT_EQ(wire.substr(fed.used), "HTTP/1.1 200 OK\r\n") << "the next message starts where it stopped";
}

TEST(ChunkedDecoder, FramingThatIsNotChunkedIsRefusedAndNamed)
{
    struct Case {
        const char *what;
        std::string wire;
        const char *problem;
    };
    // The extension makes this size line longer than 4096 bytes. The strict rules accept a
    // 1,100-byte size line (see the lenient table), so their line bound lies between the two.
    const std::string longLine = "5;" + std::string(4096, 'x') + "\r\nhello\r\n0\r\n\r\n";
    std::string bigTrailer = "0\r\n";
    // Each added line is 11 + 1000 + 2 = 1013 bytes. Lines are added until the trailer first
    // exceeds kStrict.largestTrailer, so the case follows the bound whatever its value.
    while (bigTrailer.size() <= ChunkedDecoder::kStrict.largestTrailer)
        bigTrailer += "X-Padding: " + std::string(1000, 'p') + "\r\n";
    // Strict sizes are judged by digit count as well as value: a size of 1 written with many
    // leading zeros is refused, though "0005" passes.
    const Case cases[] = {
        {"no size", "\r\nhello\r\n0\r\n\r\n", "chunk size"},
        {"not hexadecimal", "5g\r\nhello\r\n0\r\n\r\n", "chunk size"},
        {"a sign", "-5\r\nhello\r\n0\r\n\r\n", "chunk size"},
        {"past 2^53", "20000000000001\r\nx\r\n0\r\n\r\n", "chunk size"},
        {"fifteen digits", "000000000000001\r\nx\r\n0\r\n\r\n", "chunk size"},
        {"a size line ended by LF alone", "5\nhello\r\n0\r\n\r\n", "no line end after a chunk size"},
        {"a chunk longer than its size", "3\r\nhello\r\n0\r\n\r\n", "no line end after a chunk"},
        {"a size line past the bound", longLine, "line too long"},
        {"a trailer past the bound", bigTrailer + "\r\n", "trailer too large"},
        {"a trailer line ended by LF alone", "0\r\nX: 1\n\r\n", "no line end in the trailer"},
    };
    for (const Case &c : cases) {
        // Pieces of 0, 1 and 5 bytes show that both the refusal and its problem text are the same
        // however the bytes are split.
        for (std::size_t piece : {0, 1, 5}) {
            const Fed fed = feed(c.wire, piece);
            EXPECT_EQ(fed.result, ChunkedDecoder::Result::Malformed) << c.what << " in pieces of " << piece;
            EXPECT_EQ(fed.problem, c.problem) << c.what << " in pieces of " << piece;
        }
    }
}

// What the passive reader follows and the own client refuses, and what
// both refuse.
TEST(ChunkedDecoder, TheLenientRulesFollowWhatSendersWrite)
{
    struct Case {
        const char *what;
        std::string wire;
        bool strict, lenient; // Done under each
    };
    // The lenient rules accept LF-only line ends and a long zero-padded size, which strict
    // refuses. They refuse text after the size and a 1,100-byte size line, which strict accepts.
    // Both accept spaces before the line end, and both refuse non-hex sizes and a chunk longer
    // than its size.
    const Case cases[] = {
        {"line ends of LF alone", "5\nhello\n0\n\n", false, true},
        {"sixteen hexadecimal digits", "000000000000005\r\nhello\r\n0\r\n\r\n", false, true},
        {"a size with spaces before its end", "5  \r\nhello\r\n0\r\n\r\n", true, true},
        {"a size followed by other text", "5 x\r\nhello\r\n0\r\n\r\n", true, false},
        {"a size line of 1,100 bytes", "5;" + std::string(1100, 'x') + "\r\nhello\r\n0\r\n\r\n", true, false},
        {"not hexadecimal", "5g\r\nhello\r\n0\r\n\r\n", false, false},
        {"a chunk longer than its size", "3\r\nhello\r\n0\r\n\r\n", false, false},
    };
    for (const Case &c : cases)
        for (std::size_t piece : {0, 1, 4}) {
            // Each wire runs through a fresh decoder under each rule set.
            EXPECT_EQ(feed(c.wire, piece).result == ChunkedDecoder::Result::Done, c.strict) << c.what << ", strict";
            EXPECT_EQ(feed(c.wire, piece, ChunkedDecoder::kLenient).result == ChunkedDecoder::Result::Done, c.lenient)
                << c.what << ", lenient";
        }
}

TEST(ChunkedDecoder, ACutReplyWaitsForMore)
{
    // Data bytes are passed on as they arrive, before the chunk ends: three of the five bytes are
    // already in the body while the result still asks for more.
    const Fed fed = feed("5\r\nhel");
    EXPECT_EQ(fed.result, ChunkedDecoder::Result::NeedMore);
    EXPECT_EQ(fed.body, "hel");
}

} // namespace
