// `openssl s_server` on 127.0.0.1, on a port of the system's choosing.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace testsupport {

// Starts it with these arguments besides -accept; its port once it
// accepts, 0 when it did not come up (`said` holds what it said).
inline int startOpensslServer(QProcess &server, const QStringList &arguments, QString &said)
{
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start("openssl", QStringList{"s_server", "-accept", "127.0.0.1:0"} + arguments);
    const QRegularExpression accepting("ACCEPT 127\\.0\\.0\\.1:(\\d+)");
    while (!said.contains(accepting) && server.waitForReadyRead(5000))
        said += QString::fromLocal8Bit(server.readAll());
    return accepting.match(said).captured(1).toInt();
}

} // namespace testsupport
