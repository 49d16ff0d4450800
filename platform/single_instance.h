// One running copy per user and desktop session: a lock file in the user's
// runtime folder, named after the program and the display. A copy that ended
// without releasing it (a crash) leaves a stale lock that the next start
// takes over.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace platform {

class SingleInstance {
public:
    explicit SingleInstance(const QString &program);
    // False when another copy of the program holds the lock.
    bool acquire();

    // Where the lock lives for this program, user and session.
    static QString lockPath(const QString &program);

private:
    std::unique_ptr<QLockFile> lock_;
};

} // namespace platform
