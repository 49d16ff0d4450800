#include "downloads/free_name.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace downloads {

namespace {

bool taken(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

QString numberedName(const QString &path, int number)
{
    if (number <= 0)
        return path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // The extension of a name that is more than an extension ("clip.mp4",
    // not ".profile").
    const qsizetype dot = name.lastIndexOf('.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString numbered = QStringLiteral("%1 (%2)%3").arg(stem).arg(number).arg(extension);
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? numbered : path.left(slash + 1) + numbered;
}

QString freeName(const QString &path)
{
    for (int n = 0; n < 1000; ++n) {
        QString candidate = numberedName(path, n);
        if (!taken(candidate) && !taken(candidate + ".part"))
            return candidate;
    }
    return {};
}

} // namespace downloads
