/*
 * Serves HTTP/1.1 through QTcpServer on a port the system picks. Each socket's bytes gather in
 * heads_ until a blank line ends the head; the head is then appended to requests and answered from
 * replies_ by its target, or else from a file in folder_. The socket closes after the reply, so
 * each connection carries one request, and sockets delete themselves on disconnect.
 */
#include "support/path_server.h"

#include <QFile>
#include <QTcpSocket>

namespace testsupport {

namespace {

// The second space-separated word without its first character; "GET /a?b HTTP/1.1" gives "a?b",
// and a head without a space gives an empty target.
QByteArray targetOf(const QByteArray &head)
{
    return head.split(' ').value(1).mid(1);
}

} // namespace

PathServer::PathServer(QString folder, const QHostAddress &address) : folder_(std::move(folder))
{
    // Port 0 lets the system choose a free port; url() reads it back.
    listen(address, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QByteArray PathServer::url(const QByteArray &path) const
{
    return "http://" + serverAddress().toString().toLatin1() + ':' + QByteArray::number(serverPort()) + '/' + path;
}

void PathServer::redirect(const QByteArray &path, int status, const QByteArray &location)
{
    answer(path, "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " + location
                     + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

QList<QByteArray> PathServer::requestsFor(const QByteArray &path) const
{
    QList<QByteArray> found;
    for (const QByteArray &r : requests)
        if (targetOf(r) == path)
            found << r;
    return found;
}

void PathServer::read(QTcpSocket *socket)
{
    QByteArray &head = heads_[socket];
    head += socket->readAll();
    // A head split across reads waits here for more; bytes after the blank line are ignored.
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray request = head.left(end + 4);
    heads_.remove(socket);
    requests << request;
    const QByteArray path = targetOf(request);
    QByteArray reply = replies_.value(path);
    // replies_ is looked up by the target with its query; the file lookup below drops the query,
    // and an empty folder_ always gives 404.
    if (reply.isEmpty()) {
        QFile file(folder_ + '/' + QString::fromUtf8(path.split('?').first()));
        const bool found = !folder_.isEmpty() && file.open(QIODevice::ReadOnly);
        const QByteArray body = found ? file.readAll() : QByteArray();
        reply = (found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") + QByteArray("Content-Length: ")
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    socket->write(reply);
    socket->disconnectFromHost();
}

} // namespace testsupport
