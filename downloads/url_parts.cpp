#include "downloads/url_parts.h"

#include "numbers/lenient_number.h"

#include <QFileInfo>
#include <QUrl>

#include <cmath>

namespace downloads {

RemoteAddress ParseUrl(const QString &address)
{
    QString s = address;
    if (s.left(7).toLower() == "http://")
        s = s.mid(7);
    if (s.left(4).toLower() == "www.")
        s = s.mid(4);
    RemoteAddress r;
    const qsizetype slash = s.indexOf('/');
    const QString hostPart = slash >= 0 ? s.left(slash) : s;
    r.path = slash >= 0 ? s.mid(slash) : QStringLiteral("/");
    const qsizetype colon = hostPart.indexOf(':');
    if (colon < 0) {
        r.host = hostPart;
        r.port = QStringLiteral("80");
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
    // Values below 1 or above 65535 give 0, and a fraction is cut down, so 8080.5 gives 8080.
    return n >= 1 && n <= 65535 ? static_cast<int>(std::floor(n)) : 0;
}

QString suggestedFileName(const QString &link, bool mp3)
{
    const QString extension = mp3 ? QStringLiteral("mp3") : QStringLiteral("flv");
    // Cuts the query and fragment before taking the last path segment, so "h/a/My%20Clip?x=1"
    // gives "My%20Clip", which decodes to "My Clip".
    QString path = link.section('?', 0, 0).section('#', 0, 0);
    QString name = QUrl::fromPercentEncoding(path.section('/', -1).toUtf8());
    for (QChar &c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == '/' || c == '\\' || c == ':')
            c = '_';
    while (name.startsWith('.') || name.startsWith(' '))
        name.remove(0, 1);
    // Leading dots are removed so the name cannot be hidden or point upward, and the name is
    // capped at 120 characters.
    name = name.trimmed().left(120);
    if (name.isEmpty())
        return (mp3 ? QStringLiteral("audio.") : QStringLiteral("video.")) + extension;
    // A name with no suffix gets the default one, so "My Clip" becomes "My Clip.flv" when mp3 is
    // false.
    if (QFileInfo(name).suffix().isEmpty())
        name += '.' + extension;
    return name;
}

} // namespace downloads
