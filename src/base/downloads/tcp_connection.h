// A TCP client connection over a plain non-blocking socket, optionally with
// TLS (OpenSSL, the server's certificate checked against the system's
// authorities or a given one, and its name against the host). It exists for
// what Qt's socket cannot say: whether the server closed the connection or
// reset it. Qt reports both as "The remote host closed the connection",
// and for a body without a length only the difference tells a complete
// file from a cut one.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QHostInfo;
class QSocketNotifier;
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace config {
class OwnConnections;
}

namespace downloads {

class TcpConnection : public QObject {
    Q_OBJECT
public:
    enum class End {
        Closed, // the server closed it (end of data)
        Reset, // the server reset it
        Failed, // another error of the open connection
    };
    Q_ENUM(End)

    // At most this many bytes are read before the event loop gets a turn.
    static constexpr qsizetype kReadChunk = 256 * 1024;

    // Its local port is told to `own` while open.
    explicit TcpConnection(config::OwnConnections &own, QObject *parent = nullptr);
    ~TcpConnection() override;

    // The next connection speaks TLS to `serverName`: its certificate must
    // verify (against `caFile` when given, else the system's authorities)
    // and name that host. connected() follows the handshake.
    void setTls(const QString &serverName, const QString &caFile = {});

    // Looks the host up and tries its addresses in turn.
    void connectToHost(const QString &host, quint16 port);
    // Sends the bytes once connected, in order.
    void write(const QByteArray &bytes);
    // Closes at once; nothing more is signalled.
    void abort();

signals:
    void connected();
    void received(const QByteArray &data);
    // The connection could not be made, with the reason ("Connection
    // refused", "Host not found"); `tls` when it was TLS that failed (the
    // handshake, the certificate, the authorities to check it with).
    void connectFailed(const QString &reason, bool tls);
    // The open connection ended.
    void ended(TcpConnection::End how, const QString &reason);

private:
    void onLookedUp(const QHostInfo &info);
    void tryNextAddress();
    void onWritable();
    void onReadable();
    void sendPending();
    void finishConnect();
    void end(End how, const QString &reason);
    void closeSocket();
    void startTls();
    void continueHandshake();
    void readTls();
    void sendTls();

    quint16 port_ = 0;
    quint64 attempt_ = 0;
    int lookupId_ = -1;
    QList<QHostAddress> addresses_;
    QString lastError_;
    int fd_ = -1;
    bool connected_ = false;
    QSocketNotifier *readNotifier_ = nullptr;
    QSocketNotifier *writeNotifier_ = nullptr;
    QByteArray pending_;

    bool tls_ = false;
    QString serverName_, caFile_;
    SSL_CTX *tlsContext_ = nullptr;
    SSL *ssl_ = nullptr;
    bool handshaking_ = false;
    config::OwnConnections &own_;
    quint16 ownPort_ = 0; // the local port, told to the monitor while open
};

} // namespace downloads
