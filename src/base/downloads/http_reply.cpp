#include "downloads/http_reply.h"

#include "http/message_head.h"
#include "http/reply_head.h"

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
    const QByteArray line = data.left(end);
    if (const std::optional<http::StatusLine> status =
            http::statusLineOf(std::string_view(line.constData(), line.size()))) {
        head.status = status->code;
        head.reason = QString::fromLatin1(status->reason.data(), static_cast<qsizetype>(status->reason.size()));
    }
    return head;
}

std::optional<QString> headerValue(const QString &header, const QString &name)
{
    const QByteArray head = header.toLatin1();
    const QByteArray field = name.toLatin1();
    const std::optional<std::string_view> value = http::fieldValue(std::string_view(head.constData(), head.size()),
                                                                   std::string_view(field.constData(), field.size()));
    if (!value)
        return std::nullopt;
    return QString::fromLatin1(value->data(), static_cast<qsizetype>(value->size()));
}

BodyFraming bodyFramingOf(const QString &header)
{
    const QByteArray head = header.toLatin1();
    const http::BodyFraming read =
        http::bodyFramingOf(std::string_view(head.constData(), head.size()), http::FramingRules::Strict);
    BodyFraming framing;
    switch (read.kind) {
    case http::BodyFraming::Kind::Length:
        framing.kind = BodyFraming::Kind::Length;
        framing.length = static_cast<qint64>(read.length);
        break;
    case http::BodyFraming::Kind::Chunked:
        framing.kind = BodyFraming::Kind::Chunked;
        break;
    case http::BodyFraming::Kind::UntilClose:
        break;
    case http::BodyFraming::Kind::Invalid: {
        framing.kind = BodyFraming::Kind::Invalid;
        const QString values =
            printable(QString::fromLatin1(read.values.data(), static_cast<qsizetype>(read.values.size())));
        framing.problem = read.problem == http::BodyFraming::Problem::TransferCoding
                              ? QStringLiteral("Error: Unsupported Transfer-Encoding (%1)").arg(values)
                              : QStringLiteral("Error: Invalid Content-Length (%1)").arg(values.left(80));
        break;
    }
    }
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
