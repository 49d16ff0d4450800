/*
 * Socket-free functions over a reply's bytes. parseReplyHead splits a complete head into header
 * text, status pieces and the body bytes after it. headerValue and contentLengthOf read single
 * header lines. hasControlCharacters and printable check and escape text before it reaches a
 * request or a status line.
 */
#include "downloads/http_reply.h"

#include "numbers/lenient_number.h"

#include <QStringList>

#include <cmath>

namespace downloads {

std::optional<ReplyHead> parseReplyHead(const QByteArray &data)
{
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    ReplyHead head;
    head.header = QString::fromLatin1(data.left(end));
    head.rest = data.mid(end + 4);
    // The first line is split on single spaces: "HTTP/1.1 404 Not Found" gives code "404" and word
    // "Not", and any missing piece comes out empty.
    const QStringList parts = head.header.section(QStringLiteral("\r\n"), 0, 0).split(' ');
    head.code = parts.value(1);
    head.word = parts.value(2);
    return head;
}

std::optional<QString> headerValue(const QString &header, const QString &name)
{
    const qsizetype at = header.indexOf(name, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + name.size();
    const qsizetype end = header.indexOf(QStringLiteral("\r\n"), from);
    return header.mid(from, end < 0 ? -1 : end - from);
}

qint64 contentLengthOf(const QString &header)
{
    const auto value = headerValue(header, QStringLiteral("Content-Length: "));
    if (!value)
        return -1;
    const double length = std::nearbyint(numbers::leadingNumber(*value));
    constexpr double kLargest = 9007199254740992.0; // 2^53: every size up to it is exact
    // The test is written negated so that a NaN, which fails every comparison, also gives -1. In
    // range, "12.6" rounds to 13.
    if (!(length >= 0 && length <= kLargest))
        return -1;
    return static_cast<qint64>(length);
}

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

QString printable(const QString &text)
{
    if (!hasControlCharacters(text))
        return text;
    QString out;
    for (const QChar c : text) {
        // Each control character becomes four characters: a NUL reads "\x00" and a CR reads
        // "\x0d".
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace downloads
