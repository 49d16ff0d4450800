// The downloader: a minimal HTTP/1.0 client on a TCP socket that fetches one
// link into one open file, follows redirects, and keeps the texts a download
// window shows. It needs no window.
#pragma once

#include "downloads/download_failure.h"
#include "downloads/download_request.h"
#include "downloads/http_reply.h"
#include "downloads/part_file.h"
#include "downloads/tcp_connection.h"
#include "downloads/url_parts.h"
#include "http/chunked_decoder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace downloads {

// What the transfer says about itself, as texts a front end shows and the
// numbers behind them. Texts that cannot be formed yet keep their value.
struct DownloadStatus {
    QString status = QStringLiteral("Status : None"); // the latest status or error
    QString address; // the address fetched now: the link, or where a redirect led
    QString replyHeader; // the last reply's header
    QString loaded = QStringLiteral("0 B / 0 B"); // received / total, when the total is known
    QString received = QStringLiteral("0 B / 0 B"); // "<count> Bytes", when it is not
    bool totalKnown = true;
    QString speed = QStringLiteral("0 B/s");
    QString remaining = QStringLiteral("00:00:00");
    QString percent = QStringLiteral("0%");
    float progress = 0; // 0..100
    QString progressTip; // "Progress : <progress> %", once a refresh has set it
};

// Where a transfer stands. Cancelled and the two ends are final.
enum class DownloadState {
    Idle, // not started, or the start was refused
    Connecting, // to the link's host, or to where a redirect leads
    AwaitingReply, // the request is sent; the reply's header is being read
    ReceivingBody,
    Done,
    Failed,
    Cancelled,
};

class DownloadClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRedirects = 20;
    // Connections lost in the middle of a file, each resumed where it broke.
    static constexpr int kMostResumes = 3;
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

    // Its connections are told to `own` while open.
    explicit DownloadClient(config::OwnConnections &own, QObject *parent = nullptr);
    ~DownloadClient() override;

    void setConnectTimeout(int milliseconds) { connectTimeoutMs_ = milliseconds; }
    // Gives up when an open connection stays silent this long (0: never).
    void setIdleTimeout(int milliseconds) { idleTimeoutMs_ = milliseconds; }
    // Gives up when the whole transfer takes longer (0: never): a server
    // that trickles a byte a second is never silent.
    void setMaxTime(int milliseconds) { maxTimeMs_ = milliseconds; }

    // Starts fetching the request's link into `output` (open, empty), which
    // is put in place only when the whole file has arrived. False when the
    // address has no usable port or holds a control character; message()
    // has then said so.
    bool start(const DownloadRequest &request, PartFile *output);
    // Closes the connection; status "Status: Cancelled". What arrived stays
    // in the part file, as after a failure.
    void cancel();

    const DownloadStatus &status() const { return status_; }
    DownloadState state() const { return state_; }
    // Why it failed (or was cancelled), once it has.
    const DownloadFailure &failure() const { return failure_; }
    // The request sent on the connection now open, as it went out.
    const QByteArray &requestHead() const { return requestHead_; }
    // Done, failed or cancelled: nothing more will happen.
    bool finished() const
    {
        return state_ == DownloadState::Done || state_ == DownloadState::Failed || state_ == DownloadState::Cancelled;
    }
    qint64 contentLength() const { return contentLength_; }
    qint64 bytesReceived() const { return bytesReceived_; }
    // What the file held before this reply's body: where a resumed download
    // went on from, 0 when the server sent the whole again.
    qint64 resumedFrom() const { return resumeFrom_; }

signals:
    void statusChanged();
    // An error the user must acknowledge (a box titled "Error").
    void message(const QString &text);
    // A request went out on a new connection, as it went (see requestHead()).
    void requestSent(const QByteArray &head);
    // A reply's head has been read, as it came.
    void replyHeadRead(const QString &head);
    // The transfer reached Done or Failed.
    void ended(DownloadState state);

private:
    void connectToRemote();
    void dropSocket();
    void onConnected();
    void onReceived(const QByteArray &data);
    void onEnded(TcpConnection::End how, const QString &reason);
    void handleData(const QByteArray &data);
    void processHeader(const QByteArray &data);
    void redirect(const QString &header, const QString &code);
    // The user's fields that may go to the address asked now (see FieldReach).
    QByteArray fieldsForCurrent() const;
    void notePart();
    bool writeBody(const QByteArray &data);
    void receiveBody(const QByteArray &data, bool refresh);
    void complete();
    // After a broken connection, asks for the rest of a file of known
    // length; false when that is not worth trying.
    bool resume();
    // The 206 reply to a resume, which must continue this very file.
    void continueBody(const QString &header, const QByteArray &rest);
    void processStatus();
    void finishStatus();
    void setStatus(const QString &status);
    void keepWhatArrived();
    void fail(const QString &status, const DownloadFailure &failure);
    void failToWrite();
    void finish(DownloadState state);

    PartFile *output_ = nullptr;
    QFile *file_ = nullptr; // the part file's
    config::OwnConnections &own_;
    QPointer<TcpConnection> socket_;
    DownloadState state_ = DownloadState::Idle;
    DownloadFailure failure_;
    QByteArray requestHead_;
    std::optional<QByteArray> replay_; // sent on the first connection only
    std::optional<QByteArray> captured_; // the browser's request, kept to ask for the rest with it
    qint64 resumeFrom_ = 0; // > 0: this connection asks for the rest from here
    QByteArray version_; // the first reply's strong tag or date: a resume wants that version only
    QByteArray link_;
    int resumes_ = 0;
    QByteArray extraFields_;
    QString caFile_;
    RemoteAddress remote_;
    QUrl capturedFor_; // the link: what the browser's and the user's fields were meant for
    QUrl current_; // the address asked now, after the redirects so far
    QByteArray agent_; // the browser's User-Agent when its request is replayed, else the program's

    QByteArray headerBuffer_;
    BodyFraming::Kind framing_ = BodyFraming::Kind::UntilClose;
    http::ChunkedDecoder chunks_;
    qint64 contentLength_ = 0;
    qint64 bytesReceived_ = 0;
    int redirects_ = 0;

    QElapsedTimer clock_;
    qint64 startTick_ = 0;
    std::optional<qint64> lastStatusTick_;

    QTimer connectTimer_;
    QTimer idleTimer_;
    QTimer maxTimer_;
    int connectTimeoutMs_ = 30000;
    int idleTimeoutMs_ = 0;
    int maxTimeMs_ = 0;

    DownloadStatus status_;
};

} // namespace downloads
