// Reading a server's reply head: the parts of HTTP the downloader needs, as
// functions without a socket, so that tests and the fuzzer drive them alone.
#pragma once

#include "http/reply_head.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace downloads {

struct ReplyHead {
    QString header; // the text before the empty line, one byte per character
    QByteArray rest; // body bytes that came with the header
    QString code; // second piece of the status line ("200")
    QString word; // third piece: the first word of the reason phrase
    int status = 0; // the code of a well-formed status line, else 0
    QString reason; // its whole reason phrase
};

// The head of a reply whose header is complete (it holds CR LF CR LF); none
// otherwise.
std::optional<ReplyHead> parseReplyHead(const QByteArray &data);

// The value of the field of this name (any case; the name without its
// colon), the blanks around it trimmed.
std::optional<QString> headerValue(const QString &header, const QString &name);

// 301, 302, 303, 307 and 308: the redirects every fetch of the program
// follows (to http and https only).
bool isRedirectStatus(int status);

// What a status code means as HTTP defines it ("Forbidden" for 403); empty
// for a code it gives no meaning.
QString statusMeaning(const QString &code);

// How a reply's body ends, by the strict rules of http::bodyFramingOf,
// with the status text that says why when it is invalid.
struct BodyFraming {
    enum class Kind { Length, Chunked, UntilClose, Invalid };
    Kind kind = Kind::UntilClose;
    qint64 length = -1; // Kind::Length
    QString problem; // Kind::Invalid: the status that says why
};
BodyFraming bodyFramingOf(const QString &header);

inline constexpr qint64 kLargestLength = static_cast<qint64>(http::kLargestStrictLength);

// True when the text holds a control character (below 0x20, or 0x7F): such
// an address must never reach a request line.
bool hasControlCharacters(const QString &text);

// A text from the server made fit for a status line: control characters
// written as \xHH (a NUL would cut it short, a CR LF would break it).
QString printable(const QString &text);

} // namespace downloads
