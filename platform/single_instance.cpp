/*
 * Keeps one running copy per user and display session by holding a lock file named after the
 * program and the display.
 */
#include "platform/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

SingleInstance::SingleInstance(const QString &program) : lock_(std::make_unique<QLockFile>(lockPath(program)))
{
    lock_->setStaleLockTime(0); // only a dead owner makes a lock stale
}

bool SingleInstance::acquire()
{
    // A timeout of 0 makes tryLock return at once instead of waiting for another copy.
    return lock_->tryLock(0);
}

QString SingleInstance::lockPath(const QString &program)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // Wayland's display comes first, then X11's; slashes become underscores so the name stays a
    // single file, e.g. "prog-:0.lock" for DISPLAY ":0".
    QString session = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (session.isEmpty())
        session = qEnvironmentVariable("DISPLAY");
    session.replace('/', '_');
    return folder + '/' + program + (session.isEmpty() ? QString() : '-' + session) + ".lock";
}

} // namespace platform
