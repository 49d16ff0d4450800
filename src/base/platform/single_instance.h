// One running copy per user and desktop session: a lock file in the user's
// runtime folder, named after the program and the display. A copy that ended
// without releasing it (a crash) leaves a stale lock that the next start
// takes over. The copy that holds the lock also listens beside it, so that a
// second start can ask it to come forward.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &program, QObject *parent = nullptr);
    ~SingleInstance() override;
    // False when another copy of the program holds the lock.
    bool acquire();

    // Asks the copy that holds the lock to show its window. False when no
    // copy answers in time.
    static bool askRunningCopyToShow(const QString &program);

    // Where the lock lives for this program, user and session.
    static QString lockPath(const QString &program);

signals:
    // A second start asked this copy to show its window.
    void showRequested();

private:
    void readRequest();

    QString program_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
};

} // namespace platform
