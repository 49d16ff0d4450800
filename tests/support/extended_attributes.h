// Whether files in a folder keep extended attributes: a part file keeps
// what it holds in one, and some file systems for temporary files keep none.
#pragma once

#include <QFile>
#include <QString>

#include <sys/xattr.h>

namespace testsupport {

inline bool keepsExtendedAttributes(const QString &folder)
{
    QFile probe(folder + "/extended-attribute-probe");
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    const bool kept = ::setxattr(QFile::encodeName(probe.fileName()).constData(), "user.probe", "1", 1, 0) == 0;
    probe.remove();
    return kept;
}

} // namespace testsupport
