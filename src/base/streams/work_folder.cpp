/*
 * Keeps a private work folder. make creates or reuses a directory and keeps its descriptor only if
 * it is a directory, not a link, owned by the effective user and not writable by group or others;
 * makeTemporary makes a fresh one under the temp path through make. create and open make files
 * relative to that descriptor. remove, which the destructor and each make call first, closes it
 * and deletes the folder.
 */
#include "streams/work_folder.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace streams {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

WorkFolder::~WorkFolder()
{
    remove();
}

void WorkFolder::remove()
{
    // With no descriptor held there is nothing to delete, so a path that failed make is left
    // alone.
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    // Only what the folder holds: it is private, and a link in it would be
    // removed, not followed.
    QDir(path_).removeRecursively();
}

bool WorkFolder::make(const QString &path, QString *why)
{
    remove();
    const QByteArray name = QFile::encodeName(path);
    // EEXIST is accepted: the checks below then judge what was actually opened.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QStringLiteral("cannot make %1: %2").arg(path, systemError());
        return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (fd >= 0)
            ::close(fd);
        *why = QStringLiteral("%1 is there and is no private folder of yours").arg(path);
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

bool WorkFolder::makeTemporary(QString *why)
{
    remove();
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + "/clipsnare-save-XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        *why = QStringLiteral("cannot make a folder in %1: %2").arg(QDir::tempPath(), systemError());
        return false;
    }
    return make(QFile::decodeName(pattern), why);
}

int WorkFolder::create(const QString &name, QString *why) const
{
    const int fd =
        ::openat(fd_, QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && why)
        *why = QStringLiteral("cannot write in %1: %2").arg(path_, systemError());
    return fd;
}

bool WorkFolder::open(const QString &name, QFile &file, QString *why) const
{
    const int fd = create(name, why);
    if (fd < 0)
        return false;
    // AutoCloseHandle hands fd to file; only a failed open leaves it to close here.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (why)
            *why = QStringLiteral("cannot write in %1: %2").arg(path_, file.errorString());
        return false;
    }
    return true;
}

} // namespace streams
