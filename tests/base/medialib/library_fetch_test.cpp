// The library's fetch against a loopback server: the second answer, cut to
// 1024 characters, decoded as a whole.
#include "medialib/library_fetch.h"
#include "support/qt_printers.h"
#include "support/scripted_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

QByteArray replyWith(const QByteArray &body)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
}

// Text with characters of more than one byte, cut wherever the fetch stops
// reading: the characters stay whole, the reply is never read byte by byte.
TEST(LibraryFetch, ReplyIsDecodedWholeWhereverTheBytesAreCut)
{
    const QString head = QStringLiteral("<packet>\\Café");
    struct {
        const char *why;
        QString body;
    } cases[] = {
        {"a two-byte character across the read limit", head + "x" + QString(3000, QChar(0xE9))},
        {"a three-byte character across it", head + QString(2000, QChar(0x20AC))},
        {"a four-byte character across it",
         head + "y" + QString::fromUcs4(std::u32string(1200, U'\U0001F3AC').c_str())},
        {"short and whole", head + "</packet>"},
    };
    for (const auto &c : cases) {
        testsupport::ScriptedServer server(
            {{testsupport::Step::send(replyWith(c.body.toUtf8())), testsupport::Step::close()}});
        medialib::LibraryFetch fetch;
        QSignalSpy replied(&fetch, &medialib::LibraryFetch::replied);
        fetch.start(QString::fromLatin1(server.url("/library")));
        ASSERT_TRUE(replied.wait(10000)) << c.why;
        const QString reply = replied.first().first().toString();
        EXPECT_EQ(reply, c.body.left(medialib::LibraryFetch::kReplyChars)) << c.why;
        EXPECT_TRUE(reply.startsWith(head)) << c.why << ": " << reply.left(20).toStdString();
    }
}

} // namespace
