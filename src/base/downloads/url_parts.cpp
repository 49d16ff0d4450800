#include "downloads/url_parts.h"

#include "numbers/lenient_number.h"

#include <QFileInfo>
#include <QUrl>

#include <cmath>

namespace downloads {

RemoteAddress ParseUrl(const QString &address)
{
    QString s = address;
    RemoteAddress r;
    if (s.left(8).toLower() == "https://") {
        s = s.mid(8);
        r.tls = true;
    } else if (s.left(7).toLower() == "http://") {
        s = s.mid(7);
    }
    if (!r.tls && s.left(4).toLower() == "www.")
        s = s.mid(4);
    const qsizetype slash = s.indexOf('/');
    const QString hostPart = slash >= 0 ? s.left(slash) : s;
    r.path = slash >= 0 ? s.mid(slash) : QStringLiteral("/");
    const qsizetype colon = hostPart.indexOf(':');
    if (colon < 0) {
        r.host = hostPart;
        r.port = r.tls ? QStringLiteral("443") : QStringLiteral("80");
    } else {
        r.host = hostPart.left(colon);
        r.port = hostPart.mid(colon + 1);
    }
    return r;
}

bool isWebAddress(const QString &address)
{
    return address.startsWith("http://", Qt::CaseInsensitive) || address.startsWith("https://", Qt::CaseInsensitive);
}

int portNumber(const QString &port)
{
    const double n = numbers::leadingNumber(port);
    return n >= 1 && n <= 65535 ? static_cast<int>(std::floor(n)) : 0;
}

QString savedExtension(const QString &extension, bool mp3)
{
    if (!extension.isEmpty())
        return extension;
    return mp3 ? QStringLiteral("mp3") : QStringLiteral("flv");
}

QString suggestedFileName(const QString &link, const QString &extension)
{
    static const QStringList audio = {"mp3", "m4a", "aac", "opus", "ogg", "oga", "flac", "wav"};
    // The path alone: a query or fragment is the server's business, never a name.
    const QString path = link.section('?', 0, 0).section('#', 0, 0);
    QString name = QUrl::fromPercentEncoding(path.section('/', -1).toUtf8());
    // A decoded "/" would make a folder of the name: only its last piece counts.
    name = name.section('/', -1);
    QString kept;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Control characters and bidirectional overrides (which can show a
        // name backwards) have no place in a file name.
        const bool control = u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0);
        const bool bidi = (u >= 0x200E && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        if (bidi)
            continue;
        kept += control || c == '\\' || c == ':' ? QChar('_') : c;
    }
    while (kept.startsWith('.') || kept.startsWith(' '))
        kept.remove(0, 1);
    kept = kept.trimmed();
    // Room for the extension within a file system's name limit.
    while (kept.toUtf8().size() > 190)
        kept.chop(1);
    if (kept.isEmpty())
        return (audio.contains(extension, Qt::CaseInsensitive) ? QStringLiteral("audio.") : QStringLiteral("video."))
               + extension;
    // A stream is saved as one media file: its manifest's name without the
    // manifest's extension.
    const QString suffix = QFileInfo(kept).suffix();
    if ((suffix.compare("m3u8", Qt::CaseInsensitive) == 0 || suffix.compare("mpd", Qt::CaseInsensitive) == 0)
        && kept.size() > suffix.size() + 1)
        kept.chop(suffix.size() + 1);
    // The link was found as this kind: the name says so, whatever the
    // server's path ends in.
    if (QFileInfo(kept).suffix().compare(extension, Qt::CaseInsensitive) != 0)
        kept += '.' + extension;
    return kept;
}

} // namespace downloads
