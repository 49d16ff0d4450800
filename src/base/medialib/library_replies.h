// The media library's server replies, read apart from the window: the
// "<packet>" frame, the folder listing and the video record. A reply is
// applied step by step; a step that fails stops it there (what came before
// stays) and names the failure the window then shows.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace medialib {

// A failure while a reply is applied: its number and description, as the
// error box shows them ("Error : " + description, titled with the number).
struct LibraryError {
    int number = 0;
    QString description;
    bool operator==(const LibraryError &) const = default;

    static LibraryError subscriptOutOfRange() { return {9, "Subscript out of range"}; }
    static LibraryError typeMismatch() { return {13, "Type mismatch"}; }
};

inline constexpr int kLibrarySlots = 8;

// The reply without its "<packet>" and "</packet>" markers; none unless it
// holds both.
std::optional<QString> packetBody(const QString &reply);

// One slot's new content: an entry, or emptied.
struct SlotUpdate {
    int slot = 0;
    bool filled = false;
    QString caption;
    QString id; // the decimal text of the entry's number
    QString iconPath; // "icons/" + number + ".jpg"
    bool operator==(const SlotUpdate &) const = default;
};

struct FolderListing {
    std::vector<SlotUpdate> updates; // in slot order, as far as they go
    std::optional<LibraryError> error;
};

// A folder listing (the packet body): a header line of three numbers, then
// one "caption,id,icon" line per entry; the text after the last CR LF is
// never used. At most eight entries count.
FolderListing parseFolderListing(const QString &body);

// The video record: title|description|folder path|movie address|poster|
// poster id. Fields that are there are given; a missing one is the error.
struct VideoRecord {
    std::optional<QString> title, description, path, movie, poster, posterId;
    std::optional<LibraryError> error;
};

VideoRecord parseVideoRecord(const QString &body);

// A text read as a whole number, as the server's numbers are: blanks around
// it allowed, nothing else.
std::optional<long long> wholeNumber(const QString &text);

} // namespace medialib
