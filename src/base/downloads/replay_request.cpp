#include "downloads/replay_request.h"

#include <QList>

namespace downloads {

namespace {

bool keptField(const QByteArray &lowerName)
{
    static const QList<QByteArray> kept = {"host",       "cookie",        "referer", "origin",
                                           "user-agent", "authorization", "accept"};
    if (kept.contains(lowerName))
        return true;
    if (!lowerName.startsWith("x-"))
        return false;
    for (const char *word : {"auth", "token", "sign", "key", "session"})
        if (lowerName.contains(word))
            return true;
    return false;
}

QByteArray hostField(const RemoteAddress &remote)
{
    const bool defaultPort = remote.port == (remote.tls ? QLatin1String("443") : QLatin1String("80"));
    return "Host: " + remote.host.toUtf8() + (defaultPort ? QByteArray() : ":" + remote.port.toUtf8()) + "\r\n";
}

} // namespace

bool isFieldLine(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || line.contains('\r') || line.contains('\n') || line.contains('\0'))
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const char c = line[i];
        const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || QByteArray("!#$%&'*+-.^_`|~").contains(c);
        if (!token)
            return false;
    }
    return true;
}

QByteArray replayRequestForTls(const QByteArray &captured, const RemoteAddress &remote, const QByteArray &extraFields)
{
    const QList<QByteArray> lines = captured.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QByteArray method = requestLine.value(0).isEmpty() ? QByteArray("GET") : requestLine.value(0);
    const QByteArray target = requestLine.size() >= 2 ? requestLine.value(1) : remote.path.toUtf8();
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\n";
    bool host = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (line.isEmpty())
            break; // the head ends here
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (!keptField(name))
            continue;
        host |= name == "host";
        request += line + "\r\n";
    }
    if (!host)
        request += hostField(remote);
    return request + "Accept-Encoding: identity\r\nConnection: close\r\n" + extraFields + "\r\n";
}

ReplayFields replayFields(const QByteArray &captured)
{
    ReplayFields out;
    const QList<QByteArray> lines = captured.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (!keptField(name) || name == "host" || name == "accept")
            continue;
        if (name == "user-agent")
            out.userAgent = line.mid(colon + 1).trimmed();
        else if (name == "referer")
            out.referer = line.mid(colon + 1).trimmed();
        else
            out.fields << line;
    }
    return out;
}

QByteArray ownRequestForTls(const RemoteAddress &remote, const QByteArray &extraFields)
{
    return "GET " + remote.path.toUtf8() + " HTTP/1.1\r\n" + hostField(remote)
           + "Accept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n" + extraFields + "\r\n";
}

} // namespace downloads
