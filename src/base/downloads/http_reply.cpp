#include "downloads/http_reply.h"

#include <map>

#include <QStringList>

namespace downloads {

std::optional<ReplyHead> parseReplyHead(const QByteArray &data)
{
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    ReplyHead head;
    head.header = QString::fromLatin1(data.left(end));
    head.rest = data.mid(end + 4);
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

namespace {

// Every value of the header field `name` (any case), in order; a list
// ("3, 3") counts as its items.
QStringList fieldValues(const QString &header, const QString &name)
{
    QStringList values;
    const QStringList lines = header.split(QStringLiteral("\r\n"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0 || lines[i].left(colon).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &item : lines[i].mid(colon + 1).split(','))
            values << item.trimmed();
    }
    return values;
}

std::optional<qint64> plainDecimal(const QString &text)
{
    if (text.isEmpty() || text.size() > 16)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value <= kLargestLength ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

BodyFraming bodyFramingOf(const QString &header)
{
    BodyFraming framing;
    const QStringList codings = fieldValues(header, QStringLiteral("Transfer-Encoding"));
    if (!codings.isEmpty()) {
        // Chunked framing wins over any length (RFC 9112, section 6.3). A
        // coding we cannot undo would land in the file as it came.
        if (codings.size() == 1 && codings[0].compare(QLatin1String("chunked"), Qt::CaseInsensitive) == 0) {
            framing.kind = BodyFraming::Kind::Chunked;
            return framing;
        }
        framing.kind = BodyFraming::Kind::Invalid;
        framing.problem =
            QStringLiteral("Error: Unsupported Transfer-Encoding (%1)").arg(printable(codings.join(", ")));
        return framing;
    }
    const QStringList lengths = fieldValues(header, QStringLiteral("Content-Length"));
    if (lengths.isEmpty())
        return framing;
    // -1 for a value that is not a length: every one must be the same length.
    const qint64 length = plainDecimal(lengths.first()).value_or(-1);
    bool agree = length >= 0;
    for (const QString &other : lengths)
        agree = agree && plainDecimal(other).value_or(-1) == length;
    if (!agree) {
        framing.kind = BodyFraming::Kind::Invalid;
        framing.problem =
            QStringLiteral("Error: Invalid Content-Length (%1)").arg(printable(lengths.join(", ").left(80)));
        return framing;
    }
    framing.kind = BodyFraming::Kind::Length;
    framing.length = length;
    return framing;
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
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString statusMeaning(const QString &code)
{
    // RFC 9110's reason phrases, and 429 of RFC 6585.
    static const std::map<QString, QString> meanings = {
        {"400", "Bad Request"},
        {"401", "Unauthorized"},
        {"402", "Payment Required"},
        {"403", "Forbidden"},
        {"404", "Not Found"},
        {"405", "Method Not Allowed"},
        {"406", "Not Acceptable"},
        {"407", "Proxy Authentication Required"},
        {"408", "Request Timeout"},
        {"409", "Conflict"},
        {"410", "Gone"},
        {"411", "Length Required"},
        {"412", "Precondition Failed"},
        {"413", "Content Too Large"},
        {"414", "URI Too Long"},
        {"415", "Unsupported Media Type"},
        {"416", "Range Not Satisfiable"},
        {"417", "Expectation Failed"},
        {"421", "Misdirected Request"},
        {"422", "Unprocessable Content"},
        {"426", "Upgrade Required"},
        {"429", "Too Many Requests"},
        {"500", "Internal Server Error"},
        {"501", "Not Implemented"},
        {"502", "Bad Gateway"},
        {"503", "Service Unavailable"},
        {"504", "Gateway Timeout"},
        {"505", "HTTP Version Not Supported"},
        {"300", "Multiple Choices"},
        {"304", "Not Modified"},
        {"305", "Use Proxy"},
        {"100", "Continue"},
        {"201", "Created"},
        {"202", "Accepted"},
        {"203", "Non-Authoritative Information"},
        {"204", "No Content"},
        {"205", "Reset Content"},
        {"206", "Partial Content"},
    };
    const auto found = meanings.find(code);
    return found == meanings.end() ? QString() : found->second;
}

} // namespace downloads
