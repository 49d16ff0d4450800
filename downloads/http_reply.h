// Reading a server's reply head: the parts of HTTP the downloader needs, as
// functions without a socket, so that tests and the fuzzer drive them alone.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace downloads {

struct ReplyHead {
    QString header; // the text before the empty line, one byte per character
    QByteArray rest; // body bytes that came with the header
    QString code; // second piece of the status line ("200")
    QString word; // third piece: the first word of the reason phrase
};

// The head of a reply whose header is complete (it holds CR LF CR LF); none
// otherwise.
std::optional<ReplyHead> parseReplyHead(const QByteArray &data);

// The value of the header line `name` (found in any case, the name given
// with its colon and space), up to its CR LF or the end of the header.
std::optional<QString> headerValue(const QString &header, const QString &name);

// "Content-Length": its leading number, rounded; -1 when the line is missing
// or the number is out of any real file's range (negative, or above 2^53).
qint64 contentLengthOf(const QString &header);

// True when the text holds a control character (below 0x20, or 0x7F): such
// an address must never reach a request line.
bool hasControlCharacters(const QString &text);

// A text from the server made fit for a status line: control characters
// written as \xHH (a NUL would cut it short, a CR LF would break it).
QString printable(const QString &text);

} // namespace downloads
