#include "downloads/part_file.h"

#include "downloads/free_name.h"

#include <QFileInfo>
#include <QList>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace downloads {

namespace {

constexpr const char *kEarlierAttribute = "user.clipsnare.earlier";
constexpr int kLargestNote = 4096;

} // namespace

PartFile::PartFile(const QString &target) : target_(target)
{
    const QFileInfo info(target);
    inPlace_ = info.exists() && !info.isFile() && !info.isDir();
    file_.setFileName(inPlace_ ? target : target + ".part");
}

PartFile::~PartFile()
{
    file_.close();
}

bool PartFile::open(QString *why)
{
    if (QFileInfo(target_).isDir()) {
        // A folder takes no file of its name, and nothing is put beside it.
        if (why)
            *why = QStringLiteral("Is a directory");
        return false;
    }
    const QIODevice::OpenMode mode = inPlace_ ? QIODevice::WriteOnly : QIODevice::ReadWrite | QIODevice::Truncate;
    if (file_.open(mode)) {
        // An emptied part file holds nothing an earlier try began.
        forget();
        return true;
    }
    if (why)
        *why = file_.errorString();
    return false;
}

bool PartFile::openStandardOutput(QString *why)
{
    inPlace_ = true;
    target_ = QStringLiteral("standard output");
    if (file_.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return true;
    if (why)
        *why = file_.errorString();
    return false;
}

std::optional<EarlierPart> PartFile::earlierPart(const QByteArray &link) const
{
    if (inPlace_)
        return std::nullopt;
    QByteArray note(kLargestNote, '\0');
    const ssize_t size = ::getxattr(QFile::encodeName(file_.fileName()).constData(), kEarlierAttribute, note.data(),
                                    static_cast<std::size_t>(note.size()));
    if (size <= 0)
        return std::nullopt;
    note.truncate(size);
    // "link LF version LF total"
    const QList<QByteArray> fields = note.split('\n');
    if (fields.size() != 3)
        return std::nullopt;
    bool number = false;
    EarlierPart part{fields[0], fields[1], fields[2].toLongLong(&number), QFileInfo(file_.fileName()).size()};
    if (!number || part.link != link || part.version.isEmpty() || part.have <= 0 || part.have >= part.total)
        return std::nullopt;
    return part;
}

bool PartFile::openToContinue(QString *why)
{
    if (!inPlace_ && file_.open(QIODevice::ReadWrite) && file_.seek(file_.size()))
        return true;
    if (why)
        *why = file_.errorString();
    return false;
}

void PartFile::remember(const EarlierPart &part)
{
    if (inPlace_ || part.link.contains('\n') || part.version.contains('\n'))
        return;
    const QByteArray note = part.link + '\n' + part.version + '\n' + QByteArray::number(part.total);
    if (note.size() <= kLargestNote)
        ::setxattr(QFile::encodeName(file_.fileName()).constData(), kEarlierAttribute, note.constData(),
                   static_cast<std::size_t>(note.size()), 0);
}

void PartFile::forget()
{
    if (!inPlace_)
        ::removexattr(QFile::encodeName(file_.fileName()).constData(), kEarlierAttribute);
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
    file_.close();
    if (inPlace_)
        return true;
    // The whole file is no part of anything any more.
    forget();
    const QByteArray part = QFile::encodeName(file_.fileName());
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
        QFile::remove(file_.fileName());
}

} // namespace downloads
