// A server's reply head, read without a socket.
#include "downloads/http_reply.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplyHead, StatusLineHeaderAndWhatCameWithIt)
{
    // The head ends at the first empty line. header is everything before it without the final CR
    // LF, and rest is everything after, with later empty lines left in. code is the status line's
    // second field.
    const auto head = downloads::parseReplyHead("HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\nbody\r\n\r\nmore");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->code, "404");
    EXPECT_EQ(head->word, "Not") << "only the first word of the reason";
    EXPECT_EQ(head->header, "HTTP/1.1 404 Not Found\r\nServer: x");
    EXPECT_EQ(head->rest, "body\r\n\r\nmore") << "the body starts at the first empty line";
    EXPECT_FALSE(downloads::parseReplyHead("HTTP/1.1 200 OK\r\nServer: x\r\n")) << "a head without its end";
    // A status line holding only its version still parses, with code and word empty.
    const auto bare = downloads::parseReplyHead("HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->code, "");
    EXPECT_EQ(bare->word, "");
}

TEST(ReplyHead, HeaderValues)
{
    const QString header = "HTTP/1.0 302 Found\r\nlocation: http://a.example/x\r\nContent-Length: 12";
    // The header name is matched without regard to case, and the value runs to the end of its
    // line.
    EXPECT_EQ(downloads::headerValue(header, "Location: "), "http://a.example/x") << "found in any case";
    EXPECT_EQ(downloads::headerValue(header, "Content-Length: "), "12") << "the last line has no CR LF";
    EXPECT_EQ(downloads::headerValue(header, "Server: "), std::nullopt);
}

TEST(ReplyHead, ContentLengths)
{
    // Leading digits count and whatever follows them is ignored. A missing header, a negative
    // number or one past qint64's range gives -1.
    struct {
        const char *line;
        qint64 length;
    } cases[] = {
        {"Content-Length: 1536", 1536},
        {"Content-Length: 12abc", 12},
        {"", -1},
        {"Content-Length: -5", -1},
        {"Content-Length: 18446744073709551616", -1},
        {"Content-Length: 9007199254740992", 9007199254740992},
    };
    for (const auto &c : cases)
        EXPECT_EQ(downloads::contentLengthOf(QString("HTTP/1.0 200 OK\r\n") + c.line), c.length) << c.line;
}

TEST(ReplyHead, ControlCharactersAreShownNotObeyed)
{
    EXPECT_FALSE(downloads::hasControlCharacters("http://a.example/v.flv"));
    for (const char *text : {"a\rb", "a\nb", "a\tb", "a\x7f"})
        EXPECT_TRUE(downloads::hasControlCharacters(text)) << text;
    // Each control character is shown as \x followed by two lowercase hex digits.
    EXPECT_EQ(downloads::printable("404 Not\r\nFound"), "404 Not\\x0d\\x0aFound");
    EXPECT_EQ(downloads::printable(QString("a") + QChar(0) + "b"), "a\\x00b");
    EXPECT_EQ(downloads::printable("plain"), "plain");
}

} // namespace
