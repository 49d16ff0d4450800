// The programs' asynchronous HTTP request: open, send, poll the ready state,
// read the body as text. A request that fails at the network level completes
// with an empty body; a reply with an error status keeps its body. A body
// longer than the limit is cut there and the rest is not fetched.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

class HttpRequest : public QObject {
    Q_OBJECT
public:
    // 0 unsent, 1 opened, 3 receiving, 4 complete.
    enum ReadyState { Unsent = 0, Opened = 1, Receiving = 3, Complete = 4 };

    static constexpr qint64 kDefaultLimit = 1 << 20;

    explicit HttpRequest(QObject *parent = nullptr);
    ~HttpRequest() override;

    void setLimit(qint64 bytes) { limit_ = bytes; }
    void open(const QString &method, const QString &url);
    void send();
    void abort();

    int readyState() const { return state_; }
    // The body read as UTF-8 text (Latin-1 when it is not UTF-8). A body cut
    // at the limit loses the character the cut went through, not its
    // encoding.
    QString responseText() const;
    // Why a complete request got no reply ("Host www.example.com not
    // found"); empty when it got one.
    const QString &failure() const { return failure_; }

signals:
    void completed();

private:
    void read();
    void complete(bool failed);

    QNetworkAccessManager *network_;
    QPointer<QNetworkReply> reply_;
    QString method_, url_;
    QByteArray body_;
    QString failure_;
    qint64 limit_ = kDefaultLimit;
    bool cut_ = false; // the body stopped at the limit
    int state_ = Unsent;
};

} // namespace platform
