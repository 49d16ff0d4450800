#include "cli/scan_output.h"

#include "cli/terminal.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace cli {

namespace {

QByteArray escaped(std::string_view bytes)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F)
            out += '%' + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

// A JSON string in plain ASCII: every other character as a \u escape (with
// a surrogate pair past U+FFFF), so that the output is valid UTF-8 whatever
// the text held.
QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\')
            out += '\\' + QByteArray(1, static_cast<char>(u));
        else if (u >= 0x20 && u < 0x7F)
            out += static_cast<char>(u);
        else
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
    }
    return out + '"';
}

// The frame's text is one byte per character: a link's bytes are the
// characters U+0000 to U+00FF.
QString bytesAsCharacters(const std::string &bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A request read inside TLS, kept for replay: a new file in the folder,
// readable by the user alone (it holds the browser's cookies). The path, or
// empty when it could not be written.
QByteArray saveRequest(const QString &folder, const std::string &request)
{
    for (int n = 1; n < 100000; ++n) {
        QByteArray path = QFile::encodeName(folder + QStringLiteral("/request-%1.txt").arg(n));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        const bool written = ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
        if (::close(fd) != 0 || !written) {
            ::unlink(path.constData());
            break;
        }
        return path;
    }
    say("the request could not be saved in " + folder);
    return {};
}

} // namespace

QString timeText(std::int64_t microseconds)
{
    const QDateTime local =
        microseconds > 0 ? QDateTime::fromMSecsSinceEpoch(microseconds / 1000) : QDateTime::currentDateTime();
    // With its offset, so that a line read elsewhere names one moment; as
    // digits even at UTC, where Qt would write "Z", so that every line has
    // the same shape.
    const int offset = local.offsetFromUtc() / 60;
    const int hours = std::abs(offset) / 60;
    const int minutes = std::abs(offset) % 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
           + QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? '-' : '+')
                 .arg(hours, 2, 10, QLatin1Char('0'))
                 .arg(minutes, 2, 10, QLatin1Char('0'));
}

ScanPrinter::ScanPrinter(Format format, QString requestFolder)
    : format_(format), requestFolder_(std::move(requestFolder))
{
}

void ScanPrinter::write(const QByteArray &line)
{
    // Flushed after each batch of request texts (textsProcessed), not per
    // line: a scan of a large file prints thousands.
    writeOutput(line);
}

void ScanPrinter::open(const monitor::LinkOffer &offer)
{
    open_.insert(offer.link);
    // Only links found inside TLS: a plain request's replay text is in the
    // capture anyway.
    QByteArray saved;
    if (!requestFolder_.isEmpty() && offer.replay && offer.link.starts_with("https://"))
        saved = saveRequest(requestFolder_, *offer.replay);
    if (format_.json) {
        write("{\"time\":" + jsonString(timeText(offer.seenAt))
              + ",\"label\":" + jsonString(QString::fromStdString(offer.label)) + ",\"link\":"
              + jsonString(bytesAsCharacters(offer.link)) + ",\"colour\":" + QByteArray::number(offer.colour)
              + ",\"mp3\":" + (offer.mp3.value_or(false) ? "true" : "false")
              + ",\"replay\":" + (offer.replay ? "true" : "false")
              + (offer.kind.empty() ? QByteArray() : ",\"kind\":" + jsonString(QString::fromStdString(offer.kind)))
              + (offer.duration ? ",\"duration\":" + QByteArray::number(*offer.duration, 'f', 3) : QByteArray())
              + (offer.duration && offer.durationEstimated ? ",\"durationEstimated\":true" : QByteArray())
              + (offer.size ? ",\"size\":" + QByteArray::number(static_cast<qulonglong>(*offer.size)) : QByteArray())
              + (offer.variant.empty() ? QByteArray()
                                       : ",\"variant\":" + jsonString(QString::fromStdString(offer.variant)))
              + (offer.protectedStream ? QByteArray(",\"protected\":true") : QByteArray())
              + (saved.isEmpty() ? QByteArray() : ",\"request\":" + jsonString(QFile::decodeName(saved))) + "}\n");
        return;
    }
    write((format_.time ? timeText(offer.seenAt).toLatin1() + '\t' : QByteArray()) + escaped(offer.label) + '\t'
          + escaped(offer.link) + '\n');
}

void ScanPrinter::update(const monitor::LinkOffer &news)
{
    if (!format_.json || !open_.contains(news.link))
        return;
    write("{\"update\":true,\"time\":" + jsonString(timeText(news.seenAt))
          + ",\"link\":" + jsonString(bytesAsCharacters(news.link))
          + (news.duration ? ",\"duration\":" + QByteArray::number(*news.duration, 'f', 3) : QByteArray())
          + (news.duration && news.durationEstimated ? ",\"durationEstimated\":true" : QByteArray())
          + (news.variant.empty() ? QByteArray() : ",\"variant\":" + jsonString(QString::fromStdString(news.variant)))
          + "}\n");
}

void ScanPrinter::encryptedHost(const traffic::EncryptedHost &host)
{
    const bool quic = host.protocol == traffic::EncryptedProtocol::Quic;
    if (format_.json)
        write("{\"time\":" + jsonString(timeText(host.seenAt)) + ",\"encrypted\":\"" + QByteArray(quic ? "quic" : "tls")
              + "\",\"host\":" + jsonString(host.name) + "}\n");
    else
        write((format_.time ? timeText(host.seenAt).toLatin1() + '\t' : QByteArray())
              + QByteArray(quic ? "QUIC" : "HTTPS") + '\t' + escaped(host.name.toStdString()) + '\n');
}

} // namespace cli
