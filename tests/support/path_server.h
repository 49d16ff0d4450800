// An HTTP/1.1 server on a loopback address that answers by path: a reply
// written out by the test for some paths (redirects, lies), a folder's file
// for the rest, 404 otherwise. It keeps every request whole, so a test can
// see which fields went to which host. One request per connection.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>

namespace testsupport {

class PathServer : public QTcpServer {
    Q_OBJECT
public:
    explicit PathServer(QString folder = {}, const QHostAddress &address = QHostAddress::LocalHost);

    // http://ADDRESS:PORT/PATH (path without its leading "/").
    QByteArray url(const QByteArray &path) const;
    // The whole reply for a path (its query included), instead of a file.
    void answer(const QByteArray &path, const QByteArray &reply) { replies_.insert(path, reply); }
    // A redirect with this status and Location.
    void redirect(const QByteArray &path, int status, const QByteArray &location);

    // Every request, head whole, in order.
    QList<QByteArray> requests;
    // Those whose target is this path.
    QList<QByteArray> requestsFor(const QByteArray &path) const;

private:
    void read(QTcpSocket *socket);

    QString folder_;
    QHash<QByteArray, QByteArray> replies_;
    QHash<QTcpSocket *, QByteArray> heads_;
};

} // namespace testsupport
