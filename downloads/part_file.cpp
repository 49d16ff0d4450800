#include "downloads/part_file.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace downloads {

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
    if (file_.open(mode))
        return true;
    if (why)
        *why = file_.errorString();
    return false;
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
    // rename(2) replaces the target in one step; QFile::rename would refuse
    // an existing one.
    if (std::rename(QFile::encodeName(file_.fileName()).constData(), QFile::encodeName(target_).constData()) != 0)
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
