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

// 301, 302, 303, 307 and 308: the redirects every fetch of the program
// follows (to http and https only).
bool isRedirectStatus(int status);

// What a status code means as HTTP defines it ("Forbidden" for 403); empty
// for a code it gives no meaning.
QString statusMeaning(const QString &code);

// How a reply's body ends (RFC 9112, section 6.3): by its chunked coding,
// by a Content-Length that is a plain decimal number (the same value where
// it is given more than once), or when the connection closes. Anything else
// makes the reply invalid: a length that cannot be read must never count as
// "unknown", or a cut reply would pass as whole.
struct BodyFraming {
    enum class Kind { Length, Chunked, UntilClose, Invalid };
    Kind kind = Kind::UntilClose;
    qint64 length = -1; // Kind::Length
    QString problem; // Kind::Invalid: the status that says why
};
BodyFraming bodyFramingOf(const QString &header);

// The largest length taken: every size up to 2^53 is exact in a double,
// and no real file comes near it.
inline constexpr qint64 kLargestLength = qint64{1} << 53;

// True when the text holds a control character (below 0x20, or 0x7F): such
// an address must never reach a request line.
bool hasControlCharacters(const QString &text);

// A text from the server made fit for a status line: control characters
// written as \xHH (a NUL would cut it short, a CR LF would break it).
QString printable(const QString &text);

} // namespace downloads
