#include "downloads/part_file.h"

#include "downloads/free_name.h"

#include <QFileInfo>
#include <QList>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace downloads {

namespace {

constexpr const char *kEarlierAttribute = "user.clipsnare.earlier";
constexpr int kLargestNote = 4096;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A file another user could have planted or can still change is nobody's
// earlier try: a regular file of ours with one name, writable by us alone.
bool isOwnPrivateFile(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1
           && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A version as it may go into an If-Range line: printable, one line.
bool isSendableVersion(const QByteArray &version)
{
    return !version.isEmpty() && version.size() <= 200
           && std::all_of(version.begin(), version.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The mode a new file gets under the process's umask, read without
// changing it (umask(2) cannot be read alone, and threads share it).
mode_t newFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return 0666 & ~static_cast<mode_t>(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 0644;
}

} // namespace

PartFile::PartFile(const QString &target) : target_(target)
{
    const QFileInfo info(target);
    inPlace_ = info.exists() && !info.isFile() && !info.isDir();
    path_ = inPlace_ ? target : target + ".part";
    file_.setFileName(path_);
}

PartFile::~PartFile()
{
    file_.close();
    if (earlier_ >= 0)
        ::close(earlier_);
}

bool PartFile::open(QString *why)
{
    if (QFileInfo(target_).isDir()) {
        // A folder takes no file of its name, and nothing is put beside it.
        if (why)
            *why = QStringLiteral("Is a directory");
        return false;
    }
    if (inPlace_) {
        if (file_.open(QIODevice::WriteOnly))
            return true;
        if (why)
            *why = file_.errorString();
        return false;
    }
    const QByteArray part = QFile::encodeName(path_);
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(part.constData(), kFlags, 0600);
    // What an earlier try left (or anyone put there, a link included) is
    // removed, never written through; a name that cannot be removed (another
    // user's in a sticky folder) is a failure.
    if (fd < 0 && errno == EEXIST && ::unlink(part.constData()) == 0)
        fd = ::open(part.constData(), kFlags, 0600);
    if (fd < 0) {
        if (why)
            *why = errno == EEXIST || errno == EPERM || errno == EACCES
                       ? QStringLiteral("%1 is there and cannot be replaced: %2").arg(path_, systemError())
                       : systemError();
        return false;
    }
    if (!file_.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (why)
            *why = file_.errorString();
        return false;
    }
    return true;
}

bool PartFile::openStandardOutput(QString *why)
{
    inPlace_ = true;
    target_ = path_ = QStringLiteral("standard output");
    if (file_.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return true;
    if (why)
        *why = file_.errorString();
    return false;
}

std::optional<EarlierPart> PartFile::earlierPart(const QByteArray &link)
{
    if (inPlace_)
        return std::nullopt;
    if (earlier_ >= 0)
        ::close(std::exchange(earlier_, -1));
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray note(kLargestNote, '\0');
    const ssize_t size = isOwnPrivateFile(fd)
                             ? ::fgetxattr(fd, kEarlierAttribute, note.data(), static_cast<std::size_t>(note.size()))
                             : -1;
    struct stat st {};
    if (size <= 0 || ::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    note.truncate(size);
    // "link LF version LF total"
    const QList<QByteArray> fields = note.split('\n');
    bool number = false;
    const EarlierPart part{fields.value(0), fields.value(1), fields.value(2).toLongLong(&number), st.st_size};
    if (fields.size() != 3 || !number || part.link != link || !isSendableVersion(part.version) || part.have <= 0
        || part.have >= part.total) {
        ::close(fd);
        return std::nullopt;
    }
    earlier_ = fd;
    return part;
}

bool PartFile::openToContinue(QString *why)
{
    if (!inPlace_ && earlier_ >= 0 && file_.open(earlier_, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        earlier_ = -1;
        if (file_.seek(file_.size()))
            return true;
    }
    if (why)
        *why = file_.isOpen() ? file_.errorString() : QStringLiteral("no earlier part to go on from");
    return false;
}

void PartFile::remember(const EarlierPart &part)
{
    if (inPlace_ || part.link.contains('\n') || part.version.contains('\n'))
        return;
    const QByteArray note = part.link + '\n' + part.version + '\n' + QByteArray::number(part.total);
    if (note.size() <= kLargestNote && file_.isOpen())
        ::fsetxattr(file_.handle(), kEarlierAttribute, note.constData(), static_cast<std::size_t>(note.size()), 0);
}

void PartFile::forget()
{
    if (!inPlace_ && file_.isOpen())
        ::fremovexattr(file_.handle(), kEarlierAttribute);
}

bool PartFile::seekable() const
{
    return file_.isOpen() && ::lseek(file_.handle(), 0, SEEK_CUR) >= 0;
}

bool PartFile::commit(QString *why)
{
    auto failWith = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (file_.isOpen() && !file_.flush())
        return failWith(file_.errorString());
    if (inPlace_) {
        file_.close();
        return true;
    }
    // The whole file is no part of anything any more, and is the user's to
    // share as their umask says.
    forget();
    if (file_.isOpen() && ::fchmod(file_.handle(), newFileMode()) != 0)
        return failWith(systemError());
    file_.close();
    const QByteArray part = QFile::encodeName(path_);
    if (keepExisting_) {
        // Linked without replacing: a name taken meanwhile is passed by.
        for (int n = 0; n < 1000; ++n) {
            const QString candidate = numberedName(target_, n);
            if (::renameat2(AT_FDCWD, part.constData(), AT_FDCWD, QFile::encodeName(candidate).constData(),
                            RENAME_NOREPLACE)
                == 0) {
                target_ = candidate;
                return true;
            }
            if (errno != EEXIST)
                return failWith(QString::fromLocal8Bit(std::strerror(errno)));
        }
        return failWith(QStringLiteral("no free name beside %1").arg(target_));
    }
    // rename(2) replaces the target in one step; QFile::rename would refuse
    // an existing one.
    if (std::rename(part.constData(), QFile::encodeName(target_).constData()) != 0)
        return failWith(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

void PartFile::discard()
{
    file_.close();
    if (!inPlace_)
        QFile::remove(path_);
}

} // namespace downloads
