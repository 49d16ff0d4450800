/*
 * Plays scripted HTTP exchanges from the server side. Each accepted connection gets a script
 * chosen by its order of arrival, and its incoming bytes collect in requests until the empty line
 * that ends the request's headers arrives. Then serve walks the script one step at a time: it
 * writes, pauses on a timer that resumes at the next step, closes, stalls or resets. Running off
 * the end of a script closes the connection gracefully.
 */
#include "support/scripted_server.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace testsupport {

ScriptedServer::ScriptedServer(std::vector<Script> scripts, const QHostAddress &address) : scripts_(std::move(scripts))
{
    // Port 0 lets the system choose a free port, which port() and url() read back once listening
    // has begun.
    listen(address, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            const std::size_t index = connections_++;
            // With no scripts at all, every connection is closed at once. Otherwise connection n
            // takes script n and any later one reuses the last: with two scripts, the fifth
            // connection gets scripts_[1].
            static const Script closeAtOnce{Step::close()};
            const Script &script = scripts_.empty() ? closeAtOnce : scripts_[std::min(index, scripts_.size() - 1)];
            // One entry per accepted connection, appended in order, so index addresses this
            // connection's own bytes.
            requests.append(QByteArray());
            auto started = std::make_shared<bool>(false);
            // The shared started flag makes serve run once per connection, even when more data
            // arrives after the header block is complete.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, index, &script, started] {
                requests[static_cast<qsizetype>(index)] += socket->readAll();
                if (!*started && requests[static_cast<qsizetype>(index)].contains("\r\n\r\n")) {
                    *started = true;
                    serve(socket, script, 0);
                }
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QByteArray ScriptedServer::url(const QByteArray &path) const
{
    return "http://" + serverAddress().toString().toLatin1() + ':' + QByteArray::number(port()) + path;
}

void ScriptedServer::serve(QTcpSocket *socket, const Script &script, std::size_t step)
{
    for (; step < script.size(); ++step) {
        const Step &s = script[step];
        switch (s.kind) {
        case Step::Send:
            socket->write(s.bytes);
            socket->flush();
            break;
        case Step::Pause:
            // The timer has the socket as its context, so a socket deleted during the pause never
            // resumes its script.
            QTimer::singleShot(s.milliseconds, socket,
                               [this, socket, &script, step] { serve(socket, script, step + 1); });
            return;
        case Step::Close:
            socket->disconnectFromHost();
            return;
        case Step::Stall:
            return;
        case Step::Reset: {
            // Zero linger: the close sends a reset instead of an end of data.
            const linger hard{1, 0};
            setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            socket->abort();
            return;
        }
        }
    }
    // Reached only when every step was a Send: the connection ends with a graceful close.
    socket->disconnectFromHost();
}

} // namespace testsupport
