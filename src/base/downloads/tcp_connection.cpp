#include "downloads/tcp_connection.h"

#include "config/own_connections.h"

#include <QFile>
#include <QHostInfo>
#include <QPointer>
#include <QSocketNotifier>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace downloads {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// OpenSSL's reason for the last failure, or the certificate's.
QString tlsFailure(SSL *ssl)
{
    const long verify = ssl ? SSL_get_verify_result(ssl) : X509_V_OK;
    if (verify != X509_V_OK)
        return QStringLiteral("certificate not accepted: %1")
            .arg(QString::fromLatin1(X509_verify_cert_error_string(verify)));
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    if (error == 0)
        return QStringLiteral("TLS handshake failed");
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    return QStringLiteral("TLS: %1").arg(
        QString::fromLatin1(ERR_reason_error_string(error) ? ERR_reason_error_string(error) : text));
}

} // namespace

TcpConnection::TcpConnection(config::OwnConnections &own, QObject *parent) : QObject(parent), own_(own) {}

void TcpConnection::setTls(const QString &serverName, const QString &caFile)
{
    tls_ = true;
    serverName_ = serverName;
    caFile_ = caFile;
}

TcpConnection::~TcpConnection()
{
    abort();
}

void TcpConnection::connectToHost(const QString &host, quint16 port)
{
    abort();
    port_ = port;
    lastError_ = QStringLiteral("Host not found");
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        // No lookup for an address (Qt would look its name up in reverse);
        // the attempt still starts from the event loop, as after a lookup.
        addresses_ = {literal};
        QMetaObject::invokeMethod(
            this,
            [this, attempt = attempt_] {
                if (attempt == attempt_)
                    tryNextAddress();
            },
            Qt::QueuedConnection);
        return;
    }
    lookupId_ = QHostInfo::lookupHost(host, this, &TcpConnection::onLookedUp);
}

void TcpConnection::onLookedUp(const QHostInfo &info)
{
    lookupId_ = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        emit connectFailed(info.errorString().isEmpty() ? lastError_ : info.errorString(), false);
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
            continue;
        }
        fd_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            lastError_ = systemError(errno);
            continue;
        }
        writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
        connect(writeNotifier_, &QSocketNotifier::activated, this, &TcpConnection::onWritable);
        if (::connect(fd_, reinterpret_cast<sockaddr *>(&storage), length) == 0) {
            finishConnect();
            return;
        }
        if (errno == EINPROGRESS)
            return; // onWritable tells how it went
        lastError_ = systemError(errno);
        closeSocket();
    }
    emit connectFailed(lastError_, false);
}

void TcpConnection::onWritable()
{
    if (handshaking_) {
        continueHandshake();
        return;
    }
    if (connected_) {
        sendPending();
        return;
    }
    int error = 0;
    socklen_t size = sizeof error;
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
    if (ownPort_ == 0) {
        // The monitor leaves this connection alone while it is open.
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd_, reinterpret_cast<sockaddr *>(&local), &length) == 0)
            ownPort_ = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&local)->sin6_port
                                                         : reinterpret_cast<sockaddr_in *>(&local)->sin_port);
        if (ownPort_ != 0)
            own_.addPort(ownPort_);
    }
    if (tls_ && !ssl_) {
        startTls();
        return;
    }
    connected_ = true;
    writeNotifier_->setEnabled(!pending_.isEmpty());
    if (!readNotifier_) {
        readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(readNotifier_, &QSocketNotifier::activated, this, &TcpConnection::onReadable);
    }
    readNotifier_->setEnabled(true);
    const QPointer<TcpConnection> alive(this);
    emit connected();
    if (alive && connected_)
        sendPending();
}

void TcpConnection::write(const QByteArray &bytes)
{
    pending_ += bytes;
    if (connected_)
        sendPending();
}

void TcpConnection::startTls()
{
    tlsContext_ = SSL_CTX_new(TLS_client_method());
    const bool authorities =
        tlsContext_
        && (caFile_.isEmpty()
                ? SSL_CTX_set_default_verify_paths(tlsContext_)
                : SSL_CTX_load_verify_locations(tlsContext_, QFile::encodeName(caFile_).constData(), nullptr))
               == 1;
    if (!authorities) {
        const QString why = caFile_.isEmpty()
                                ? QStringLiteral("TLS: the system's certificate authorities cannot be read")
                                : QStringLiteral("TLS: the certificate authority %1 cannot be read").arg(caFile_);
        closeSocket();
        emit connectFailed(why, true);
        return;
    }
    SSL_CTX_set_min_proto_version(tlsContext_, TLS1_2_VERSION);
    SSL_CTX_set_verify(tlsContext_, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(tlsContext_);
    const QByteArray name = serverName_.toUtf8();
    const bool literal = !QHostAddress(serverName_).isNull();
    if (!literal)
        SSL_set_tlsext_host_name(ssl_, name.constData());
    // The certificate must name the host asked for (or its address).
    if (literal)
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), name.constData());
    else
        SSL_set1_host(ssl_, name.constData());
    SSL_set_fd(ssl_, fd_);
    SSL_set_connect_state(ssl_);
    handshaking_ = true;
    readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &TcpConnection::onReadable);
    continueHandshake();
}

void TcpConnection::continueHandshake()
{
    ERR_clear_error();
    const int r = SSL_do_handshake(ssl_);
    if (r == 1) {
        handshaking_ = false;
        finishConnect();
        return;
    }
    switch (SSL_get_error(ssl_, r)) {
    case SSL_ERROR_WANT_READ:
        readNotifier_->setEnabled(true);
        writeNotifier_->setEnabled(false);
        return;
    case SSL_ERROR_WANT_WRITE:
        writeNotifier_->setEnabled(true);
        return;
    default: {
        const QString why = tlsFailure(ssl_);
        closeSocket();
        emit connectFailed(why, true);
        return;
    }
    }
}

void TcpConnection::sendTls()
{
    while (!pending_.isEmpty()) {
        ERR_clear_error();
        const int n = SSL_write(ssl_, pending_.constData(), static_cast<int>(pending_.size()));
        if (n > 0) {
            pending_.remove(0, n);
            continue;
        }
        const int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
            writeNotifier_->setEnabled(true);
            return;
        }
        end(errno == ECONNRESET || errno == EPIPE ? End::Reset : End::Failed, tlsFailure(ssl_));
        return;
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
}

void TcpConnection::readTls()
{
    const QPointer<TcpConnection> alive(this);
    qsizetype total = 0;
    while (alive && connected_ && total < kReadChunk) {
        QByteArray data(static_cast<qsizetype>(std::min<qsizetype>(kReadChunk - total, 65536)), Qt::Uninitialized);
        ERR_clear_error();
        errno = 0;
        const int n = SSL_read(ssl_, data.data(), static_cast<int>(data.size()));
        if (n > 0) {
            data.truncate(n);
            total += n;
            emit received(data);
            continue;
        }
        switch (SSL_get_error(ssl_, n)) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            return;
        case SSL_ERROR_ZERO_RETURN:
            end(End::Closed, QStringLiteral("The server closed the connection"));
            return;
        case SSL_ERROR_SYSCALL:
            if (errno == ECONNRESET) {
                end(End::Reset, systemError(errno));
                return;
            }
            [[fallthrough]];
        default:
            // A close without TLS's own closing message may cut a body that
            // runs to the close: it is no clean end.
            end(End::Failed,
                errno == 0 ? QStringLiteral("the server ended the connection without closing TLS") : tlsFailure(ssl_));
            return;
        }
    }
}

void TcpConnection::sendPending()
{
    if (ssl_) {
        sendTls();
        return;
    }
    while (!pending_.isEmpty()) {
        const ssize_t n = ::send(fd_, pending_.constData(), static_cast<std::size_t>(pending_.size()), MSG_NOSIGNAL);
        if (n > 0) {
            pending_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier_->setEnabled(true);
            return;
        }
        const int error = errno;
        end(error == ECONNRESET || error == EPIPE ? End::Reset : End::Failed, systemError(error));
        return;
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
}

void TcpConnection::onReadable()
{
    if (handshaking_) {
        continueHandshake();
        return;
    }
    if (ssl_) {
        readTls();
        return;
    }
    const QPointer<TcpConnection> alive(this);
    qsizetype total = 0;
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
    if (ssl_)
        SSL_free(ssl_);
    ssl_ = nullptr;
    if (tlsContext_)
        SSL_CTX_free(tlsContext_);
    tlsContext_ = nullptr;
    handshaking_ = false;
    if (ownPort_ != 0)
        own_.removePort(ownPort_);
    ownPort_ = 0;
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
    pending_.clear();
    closeSocket();
}

} // namespace downloads
