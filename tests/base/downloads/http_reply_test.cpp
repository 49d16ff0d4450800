// A server's reply head, read without a socket.
#include "downloads/http_reply.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplyHead, StatusLineHeaderAndWhatCameWithIt)
{
    // The head ends at the first CR LF CR LF. header keeps everything before it, without that
    // blank line. rest keeps every byte after it, later blank lines included.
    const auto head = downloads::parseReplyHead("HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\nbody\r\n\r\nmore");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->code, "404");
    EXPECT_EQ(head->word, "Not") << "only the first word of the reason";
    EXPECT_EQ(head->header, "HTTP/1.1 404 Not Found\r\nServer: x");
    EXPECT_EQ(head->rest, "body\r\n\r\nmore") << "the body starts at the first empty line";
    // Without the blank line the head is incomplete, so the parse gives no value at all rather
    // than a partial one.
    EXPECT_FALSE(downloads::parseReplyHead("HTTP/1.1 200 OK\r\nServer: x\r\n")) << "a head without its end";
    // A status line holding only the version still parses, giving an empty code and an empty word
    // rather than failing.
    const auto bare = downloads::parseReplyHead("HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->code, "");
    EXPECT_EQ(bare->word, "");
}

TEST(ReplyHead, HeaderValues)
{
    const QString header = "HTTP/1.0 302 Found\r\nlocation: http://a.example/x\r\nContent-Length: 12";
    EXPECT_EQ(downloads::headerValue(header, "Location"), "http://a.example/x") << "found in any case";
    EXPECT_EQ(downloads::headerValue(header, "Content-Length"), "12") << "the last line has no CR LF";
    EXPECT_EQ(downloads::headerValue(header, "Server"), std::nullopt);
    // The Content-Location line holds "Location:" inside it, yet its value is not returned. The
    // value after "Location:" with no space is still read.
    EXPECT_EQ(downloads::headerValue("HTTP/1.1 302 Found\r\nContent-Location: /a\r\nLocation:/b", "Location"), "/b")
        << "by its name, not inside another";
}

TEST(ReplyHead, HowTheBodyEnds)
{
    using Kind = downloads::BodyFraming::Kind;
    struct {
        const char *lines;
        Kind kind;
        // length is -1 whenever the kind carries no byte count.
        qint64 length;
    } cases[] = {
        {"Content-Length: 1536", Kind::Length, 1536},
        {"content-length:  7 ", Kind::Length, 7},
        {"Content-Length: 0", Kind::Length, 0},
        {"Content-Length: 3\r\nContent-Length: 3", Kind::Length, 3},
        {"Content-Length: 3, 3", Kind::Length, 3},
        {"Content-Length: 9007199254740992", Kind::Length, 9007199254740992},
        {"", Kind::UntilClose, -1},
        {"Transfer-Encoding: chunked", Kind::Chunked, -1},
        {"Transfer-Encoding: chunked\r\nContent-Length: 5", Kind::Chunked, -1},
        {"Content-Length: 12abc", Kind::Invalid, -1},
        {"Content-Length: -5", Kind::Invalid, -1},
        {"Content-Length: +5", Kind::Invalid, -1},
        {"Content-Length: 9007199254740993", Kind::Invalid, -1},
        {"Content-Length: 18446744073709551616", Kind::Invalid, -1},
        {"Content-Length: 3\r\nContent-Length: 4", Kind::Invalid, -1},
        {"Content-Length:", Kind::Invalid, -1},
        {"Transfer-Encoding: gzip", Kind::Invalid, -1},
        {"Transfer-Encoding: chunked, chunked", Kind::Invalid, -1},
    };
    // Each set of lines follows a 200 status line. The table shows the following. Whitespace
    // around the value is trimmed. Equal lengths, repeated as lines or as a comma list, collapse
    // to one. chunked outranks Content-Length. No framing header means reading until close. Signs,
    // trailing text, values above 2^53, conflicting lengths, an empty value and any transfer
    // coding other than a single chunked are Invalid.
    for (const auto &c : cases) {
        const downloads::BodyFraming f = downloads::bodyFramingOf(QString("HTTP/1.1 200 OK\r\n") + c.lines);
        EXPECT_EQ(f.kind, c.kind) << c.lines;
        EXPECT_EQ(f.length, c.length) << c.lines;
        // A problem text is present for Invalid results and absent for every other kind.
        EXPECT_EQ(f.problem.isEmpty(), c.kind != Kind::Invalid) << c.lines;
    }
}

TEST(ReplyHead, ControlCharactersAreShownNotObeyed)
{
    EXPECT_FALSE(downloads::hasControlCharacters("http://a.example/v.flv"));
    for (const char *text : {"a\rb", "a\nb", "a\tb", "a\x7f"})
        EXPECT_TRUE(downloads::hasControlCharacters(text)) << text;
    // printable writes each control character as \x and two lowercase hex digits, so CR LF becomes
    // \x0d\x0a and NUL becomes \x00. Text without them passes through unchanged.
    EXPECT_EQ(downloads::printable("404 Not\r\nFound"), "404 Not\\x0d\\x0aFound");
    EXPECT_EQ(downloads::printable(QString("a") + QChar(0) + "b"), "a\\x00b");
    EXPECT_EQ(downloads::printable("plain"), "plain");
}

} // namespace
