// How the media library asks its server: the address is fetched once and
// the answer discarded, then fetched again, and the first 1024 characters of
// that second answer are the reply. The window goes on meanwhile.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace platform {
class HttpRequest;
}

namespace medialib {

class LibraryFetch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kReplyChars = 1024;

    explicit LibraryFetch(QObject *parent = nullptr);
    void start(const QString &url);
    bool isRunning() const { return running_; }

signals:
    // The reply (empty when the server could not be reached).
    void replied(const QString &reply);

private:
    void fetch(qint64 limit, void (LibraryFetch::*then)(const QString &));
    void fetchAgain(const QString &discarded);
    void finish(const QString &reply);

    QString url_;
    QPointer<platform::HttpRequest> request_;
    bool running_ = false;
};

} // namespace medialib
