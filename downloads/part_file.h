// A download's file while it arrives: written to NAME.part beside the
// target, and renamed onto the target only when the whole file is there, so
// that a failed or cancelled download never touches a file of that name.
// A target that is no regular file (a device such as /dev/stdout, a FIFO)
// is written in place: nothing can be renamed onto it.
#pragma once

#include <QFile>
#include <QString>

namespace downloads {

class PartFile {
public:
    explicit PartFile(const QString &target);
    // Whatever is neither committed nor discarded stays as NAME.part.
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    // Creates NAME.part, empty (or opens the device). False with the reason.
    bool open(QString *why);
    QFile &file() { return file_; }
    const QString &target() const { return target_; }
    // Where the bytes go now: NAME.part, or the target written in place.
    QString path() const { return file_.fileName(); }
    bool inPlace() const { return inPlace_; }

    // Puts the whole file in place: flushed, closed and renamed onto the
    // target, replacing what was there. False with the reason.
    bool commit(QString *why);
    // Closes and removes NAME.part; the target is left as it was.
    void discard();

private:
    QString target_;
    QFile file_;
    bool inPlace_ = false;
};

} // namespace downloads
