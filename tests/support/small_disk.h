// A tmpfs of a few hundred kilobytes, to fill a disk for real. Needs root
// (the test skips otherwise); unmounted when it goes.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace testsupport {

class SmallDisk {
public:
    explicit SmallDisk(const QString &size)
    {
        mounted_ = geteuid() == 0 && folder_.isValid()
                   && QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder_.path()}) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            QProcess::execute("umount", {folder_.path()});
    }
    bool mounted() const { return mounted_; }
    QString filePath(const QString &name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
};

} // namespace testsupport
