// The chunked coding undone as the own client reads it: the body out of
// well-formed replies however the bytes arrive, and a named refusal of any
// framing that is not.
#include "downloads/chunked_decoder.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using downloads::ChunkedDecoder;

// The outcome of one feed run: the last result, every body byte the decoder wrote, and its problem
// text.
struct Fed {
    ChunkedDecoder::Result result;
    QByteArray body;
    QString problem;
};

// The bytes in pieces of `piece` bytes (0: at once).
Fed feed(const QByteArray &bytes, qsizetype piece = 0)
{
    ChunkedDecoder decoder;
    Fed fed{ChunkedDecoder::Result::NeedMore, {}, {}};
    // A piece of 0 sends everything in one call. The max with 1 keeps the step above zero for
    // empty input, where the loop never runs and the result stays NeedMore.
    const qsizetype step = piece > 0 ? piece : std::max<qsizetype>(bytes.size(), 1);
    // Feeding stops at the first result other than NeedMore, so bytes after Done or Malformed are
    // never offered. Body bytes append to fed.body across calls.
    for (qsizetype at = 0; at < bytes.size() && fed.result == ChunkedDecoder::Result::NeedMore; at += step)
        fed.result = decoder.feed(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at)), fed.body);
    fed.problem = decoder.problem();
    return fed;
}

TEST(ChunkedDecoder, WellFormedRepliesInAnyPieces)
{
    struct Case {
        const char *what;
        QByteArray wire;
        QByteArray body;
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
        for (qsizetype piece : {0, 1, 2, 3, 7}) {
            const Fed fed = feed(c.wire, piece);
            EXPECT_EQ(fed.result, ChunkedDecoder::Result::Done) << c.what << " in pieces of " << piece;
            EXPECT_EQ(fed.body, c.body) << c.what << " in pieces of " << piece;
        }
}

TEST(ChunkedDecoder, BytesAfterTheLastChunkAreNoPartOfTheBody)
{
    // The decoder stops after the empty line that ends the last chunk, and the status line after
    // it is not added to the body.
    const Fed fed = feed("3\r\nabc\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n");
    EXPECT_EQ(fed.result, ChunkedDecoder::Result::Done);
    EXPECT_EQ(fed.body, "abc");
}

TEST(ChunkedDecoder, FramingThatIsNotChunkedIsRefusedAndNamed)
{
    struct Case {
        const char *what;
        QByteArray wire;
        const char *problem;
    };
    // The bound covers the whole size line, so kLongestLine extension bytes after "5;" put the
    // line past it.
    const QByteArray longLine = "5;" + QByteArray(ChunkedDecoder::kLongestLine, 'x') + "\r\nhello\r\n0\r\n\r\n";
    QByteArray bigTrailer = "0\r\n";
    // Each added trailer line is 11 + 1000 + 2 = 1013 bytes, and the loop stops once the trailer
    // has grown past kLargestTrailer.
    while (bigTrailer.size() <= ChunkedDecoder::kLargestTrailer)
        bigTrailer += "X-Padding: " + QByteArray(1000, 'p') + "\r\n";
    // 20000000000001 is 2^53 + 1 written in 14 hex digits and is refused by its value. The
    // fifteen-digit case is refused by its length, although its value is 1.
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
        for (qsizetype piece : {0, 1, 5}) {
            const Fed fed = feed(c.wire, piece);
            EXPECT_EQ(fed.result, ChunkedDecoder::Result::Malformed) << c.what << " in pieces of " << piece;
            EXPECT_EQ(fed.problem, c.problem) << c.what << " in pieces of " << piece;
        }
    }
}

TEST(ChunkedDecoder, ACutReplyWaitsForMore)
{
    // Data bytes reach the body as they arrive, before all five bytes of the chunk are in.
    const Fed fed = feed("5\r\nhel");
    EXPECT_EQ(fed.result, ChunkedDecoder::Result::NeedMore);
    EXPECT_EQ(fed.body, "hel");
}

} // namespace
