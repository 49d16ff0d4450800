#include "platform/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace platform {

namespace {

constexpr int kAnswerMs = 2000;
// The only request there is; anything longer is not one.
constexpr QByteArrayView kShowRequest = "show\n";

QString socketPath(const QString &program)
{
    QString path = SingleInstance::lockPath(program);
    path.chop(QStringLiteral(".lock").size());
    return path + ".socket";
}

} // namespace

SingleInstance::SingleInstance(const QString &program, QObject *parent)
    : QObject(parent), program_(program), lock_(std::make_unique<QLockFile>(lockPath(program)))
{
    lock_->setStaleLockTime(0); // only a dead owner makes a lock stale
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    if (!lock_->tryLock(0))
        return false;
    // Holding the lock, whatever socket is there was left by a copy that
    // died: it goes.
    const QString path = socketPath(program_);
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (server_->listen(path)) {
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
    }
    return true;
}

void SingleInstance::readRequest()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < kShowRequest.size())
                return;
            const QByteArray request = socket->read(kShowRequest.size());
            socket->disconnectFromServer();
            if (request == kShowRequest)
                emit showRequested();
        });
    }
}

bool SingleInstance::askRunningCopyToShow(const QString &program)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(program));
    if (!socket.waitForConnected(kAnswerMs))
        return false;
    socket.write(kShowRequest.data(), kShowRequest.size());
    const bool sent = socket.waitForBytesWritten(kAnswerMs);
    socket.disconnectFromServer();
    return sent;
}

QString SingleInstance::lockPath(const QString &program)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QString session = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (session.isEmpty())
        session = qEnvironmentVariable("DISPLAY");
    session.replace('/', '_');
    return folder + '/' + program + (session.isEmpty() ? QString() : '-' + session) + ".lock";
}

} // namespace platform
