// The one folder a save keeps its fetched tracks in: FILE.part.d beside the
// target (on the same disk as the file it becomes), made private (0700).
// One already there is used only when it is a folder of the user's own that
// nobody else can write: in a shared folder another user could have put a
// link or a folder of theirs at that name. Files are made inside it through
// its descriptor, never through a path that could be swapped.
#pragma once

#include <QString>

class QFile;

namespace streams {

class WorkFolder {
public:
    WorkFolder() = default;
    ~WorkFolder(); // removes the folder and what it holds
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    // Makes (or takes up) the folder at `path`; false with the reason.
    bool make(const QString &path, QString *why);
    // A new private temporary folder, for a target nothing can be put
    // beside (standard output, a device).
    bool makeTemporary(QString *why);
    // A new file in it for reading and writing (emptied when it was there):
    // its descriptor, -1 with the reason.
    int create(const QString &name, QString *why) const;
    // The same file made and opened for writing through `file`; false with
    // the reason.
    bool open(const QString &name, QFile &file, QString *why) const;
    const QString &path() const { return path_; }
    bool isValid() const { return fd_ >= 0; }

private:
    void remove();

    QString path_;
    int fd_ = -1;
};

} // namespace streams
