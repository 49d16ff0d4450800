// A download's file while it arrives: written to NAME.part beside the
// target, and renamed onto the target only when the whole file is there, so
// that a failed or cancelled download never touches a file of that name.
// A target that is no regular file (a device such as /dev/stdout, a FIFO)
// is written in place: nothing can be renamed onto it.
//
// Shared folders hold other users' files: NAME.part is made new (O_EXCL,
// never through a link, mode 0600 until whole), and one left by an earlier
// try is gone on from only when it is a regular file of the user's own that
// nobody else can write, read through the descriptor that checked it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace downloads {

// What a failed try left in NAME.part for a later try of the same link to
// continue: the link, the version of the file it began (its strong tag or
// its date, which the server is asked to match) and the file's whole length.
struct EarlierPart {
    QByteArray link, version;
    qint64 total = 0;
    qint64 have = 0; // the bytes NAME.part holds

    bool operator==(const EarlierPart &) const = default;
};

class PartFile {
public:
    explicit PartFile(const QString &target);
    // Whatever is neither committed nor discarded stays as NAME.part.
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    // Creates NAME.part, empty (or opens the device). False with the reason.
    bool open(QString *why);
    // Writes to standard output instead, in place: no part, nothing to
    // rename, nothing to go on from.
    bool openStandardOutput(QString *why);
    // The target is a name chosen for the user, not by them: what is there
    // (or comes meanwhile) is never replaced, the next free name
    // ("clip (1).mp4") is taken instead.
    void keepExisting() { keepExisting_ = true; }
    // What an earlier try of `link` left in NAME.part, when it said what it
    // was; none when it was another link's, or is no file of the user's.
    // Keeps NAME.part open for openToContinue().
    std::optional<EarlierPart> earlierPart(const QByteArray &link);
    // Writes on at the end of the NAME.part earlierPart() found.
    bool openToContinue(QString *why);
    // Keeps with NAME.part what it holds (an extended attribute of the file;
    // where the file system has none, a later try starts anew).
    void remember(const EarlierPart &part);
    // NAME.part no longer holds what it said (its bytes began anew).
    void forget();
    QFile &file() { return file_; }
    const QString &target() const { return target_; }
    // Where the bytes go now: NAME.part, or the target written in place.
    const QString &path() const { return path_; }
    bool inPlace() const { return inPlace_; }

    // Puts the whole file in place: flushed, given the mode the user's
    // umask allows, closed and renamed onto the target, replacing what was
    // there (unless keepExisting()). False with the reason.
    bool commit(QString *why);
    // Closes and removes NAME.part; the target is left as it was.
    void discard();

    // Whether the bytes go where they can be sought back to (a file, not a
    // pipe or a terminal); after open().
    bool seekable() const;

private:
    QString target_;
    QString path_; // NAME.part, or the target written in place
    QFile file_; // opened on a descriptor: it knows no name
    int earlier_ = -1; // NAME.part as earlierPart() checked it
    bool inPlace_ = false;
    bool keepExisting_ = false;
};

} // namespace downloads
