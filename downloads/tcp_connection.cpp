/*
 * A TCP client on a non-blocking POSIX socket, driven by the Qt event loop through socket
 * notifiers. connectToHost resolves the name, or takes a literal address as it is. tryNextAddress
 * then tries each address in order until one connects, or emits connectFailed with the last error
 * when the list runs out. Once connected, write queues bytes in pending_ and sendPending pushes
 * them out as the socket accepts them, while onReadable hands arriving data to received. end
 * closes the socket before emitting ended, and abort cancels a lookup, a queued attempt and any
 * unsent bytes.
 */
#include "downloads/tcp_connection.h"

#include <QHostInfo>
#include <QPointer>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace downloads {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TcpConnection::TcpConnection(QObject *parent) : QObject(parent) {}

TcpConnection::~TcpConnection()
{
    abort();
}

void TcpConnection::connectToHost(const QString &host, quint16 port)
{
    abort();
    port_ = port;
    // The default error, reported when no address gives a more exact one.
    lastError_ = QStringLiteral("Host not found");
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        // No lookup for an address (Qt would look its name up in reverse);
        // the attempt still starts from the event loop, as after a lookup.
        addresses_ = {literal};
        QMetaObject::invokeMethod(
            this,
            [this, attempt = attempt_] {
                // Every abort raises attempt_, so an attempt queued before a later connectToHost
                // or abort never runs.
                if (attempt == attempt_)
                    tryNextAddress();
            },
            Qt::QueuedConnection);
        return;
    }
    // The lookup id is kept so that abort can cancel the lookup.
    lookupId_ = QHostInfo::lookupHost(host, this, &TcpConnection::onLookedUp);
}

void TcpConnection::onLookedUp(const QHostInfo &info)
{
    lookupId_ = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        // An empty error text from the lookup falls back to lastError_.
        emit connectFailed(info.errorString().isEmpty() ? lastError_ : info.errorString());
        return;
    }
    addresses_ = info.addresses();
    tryNextAddress();
}

void TcpConnection::tryNextAddress()
{
    while (!addresses_.isEmpty()) {
        const QHostAddress address = addresses_.takeFirst();
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            auto *in = reinterpret_cast<sockaddr_in *>(&storage);
            in->sin_family = AF_INET;
            in->sin_port = htons(port_);
            in->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof *in;
        } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(port_);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
            length = sizeof *in6;
        } else {
            // An address of any other protocol is skipped.
            continue;
        }
        fd_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            lastError_ = systemError(errno);
            continue;
        }
        // The write notifier is made before connect, because a non-blocking connect reports its
        // outcome by making the socket writable.
        writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
        connect(writeNotifier_, &QSocketNotifier::activated, this, &TcpConnection::onWritable);
        // A connect that succeeds at once needs no round through the notifier.
        if (::connect(fd_, reinterpret_cast<sockaddr *>(&storage), length) == 0) {
            finishConnect();
            return;
        }
        if (errno == EINPROGRESS)
            return; // onWritable tells how it went
        lastError_ = systemError(errno);
        // This address failed, and the loop goes on with the next one.
        closeSocket();
    }
    emit connectFailed(lastError_);
}

void TcpConnection::onWritable()
{
    if (connected_) {
        sendPending();
        return;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the result of the pending connect: 0 means connected, and anything else moves
    // on to the next address.
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    if (error != 0) {
        lastError_ = systemError(error);
        closeSocket();
        tryNextAddress();
        return;
    }
    finishConnect();
}

void TcpConnection::finishConnect()
{
    connected_ = true;
    // Writable notifications are wanted only while bytes wait to be sent.
    writeNotifier_->setEnabled(!pending_.isEmpty());
    readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &TcpConnection::onReadable);
    const QPointer<TcpConnection> alive(this);
    emit connected();
    // A receiver of connected may delete or abort the connection, so bytes queued before
    // connecting are sent only if it still stands.
    if (alive && connected_)
        sendPending();
}

void TcpConnection::write(const QByteArray &bytes)
{
    pending_ += bytes;
    if (connected_)
        sendPending();
}

void TcpConnection::sendPending()
{
    while (!pending_.isEmpty()) {
        const ssize_t n = ::send(fd_, pending_.constData(), static_cast<std::size_t>(pending_.size()), MSG_NOSIGNAL);
        if (n > 0) {
            // A partial send leaves the rest at the front of the queue for the next pass.
            pending_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The kernel buffer is full, so the write notifier resumes sending when there is room.
            writeNotifier_->setEnabled(true);
            return;
        }
        const int error = errno;
        // A reset or a broken pipe ends as Reset, and any other error as Failed.
        end(error == ECONNRESET || error == EPIPE ? End::Reset : End::Failed, systemError(error));
        return;
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
}

void TcpConnection::onReadable()
{
    const QPointer<TcpConnection> alive(this);
    qsizetype total = 0;
    // One notification reads at most kReadChunk bytes; any data left keeps the socket readable for
    // a later notification. The alive check covers a receiver of received that deletes the
    // connection.
    while (alive && connected_ && total < kReadChunk) {
        QByteArray data(kReadChunk - total, Qt::Uninitialized);
        const ssize_t n = ::recv(fd_, data.data(), static_cast<std::size_t>(data.size()), 0);
        if (n > 0) {
            data.truncate(n);
            total += n;
            emit received(data);
            continue;
        }
        if (n == 0) {
            // A read of 0 bytes is the peer's orderly close.
            end(End::Closed, QStringLiteral("The server closed the connection"));
            return;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        end(error == ECONNRESET ? End::Reset : End::Failed, systemError(error));
        return;
    }
}

void TcpConnection::end(End how, const QString &reason)
{
    // The socket is closed before ended is emitted, so a receiver may start a new connection from
    // its handler.
    closeSocket();
    emit ended(how, reason);
}

void TcpConnection::closeSocket()
{
    // Closing may happen inside a notifier's own signal: they go later.
    for (QSocketNotifier *notifier : {readNotifier_, writeNotifier_})
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    readNotifier_ = nullptr;
    writeNotifier_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    connected_ = false;
}

void TcpConnection::abort()
{
    ++attempt_; // an attempt still queued does not start
    if (lookupId_ >= 0)
        QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
    addresses_.clear();
    // Unsent bytes are dropped, so nothing queued carries over to a new connection.
    pending_.clear();
    closeSocket();
}

} // namespace downloads
