/*
 * Reads the media library server's text replies into plain structures the window applies.
 * packetBody strips the frame, parseFolderListing and parseVideoRecord read its body, and
 * wholeNumber checks each numeric field. Each parser stops at the first bad field, keeping what it
 * had already filled, and records a LibraryError with the failure's number and description.
 */
#include "medialib/library_replies.h"

namespace medialib {

namespace {

const QString kOpen = QStringLiteral("<packet>");
const QString kClose = QStringLiteral("</packet>");

} // namespace

std::optional<QString> packetBody(const QString &reply)
{
    // Both markers must appear somewhere; every occurrence of each is then removed wherever it
    // stands, so "a<packet>b</packet>c" gives "abc".
    if (!reply.contains(kOpen) || !reply.contains(kClose))
        return std::nullopt;
    QString body = reply;
    body.remove(kOpen);
    body.remove(kClose);
    return body;
}

std::optional<long long> wholeNumber(const QString &text)
{
    bool ok = false;
    // toLongLong fails on empty, fractional or out-of-range text; trimmed lets blanks around the
    // digits pass.
    const long long value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<long long>(value) : std::nullopt;
}

FolderListing parseFolderListing(const QString &body)
{
    FolderListing listing;
    const QStringList lines = body.split(QStringLiteral("\r\n"));
    const QStringList header = lines.value(0).split(',');
    if (header.size() < 3) {
        listing.error = LibraryError::subscriptOutOfRange();
        return listing;
    }
    if (!wholeNumber(header[0]) || !wholeNumber(header[1]) || !wholeNumber(header[2])) {
        listing.error = LibraryError::typeMismatch();
        return listing;
    }
    const int last = static_cast<int>(lines.size()) - 1; // never an entry
    for (int k = 0; k < kLibrarySlots; ++k) {
        // Every slot up to eight gets an update, filled or emptied, unless an error stops the loop
        // first.
        if (k + 1 >= last) {
            listing.updates.push_back({k, false, {}, {}, {}});
            continue;
        }
        const QStringList fields = lines[k + 1].split(',');
        if (fields.size() < 3) {
            listing.error = LibraryError::subscriptOutOfRange();
            return listing;
        }
        const std::optional<long long> id = wholeNumber(fields[1]);
        const std::optional<long long> icon = wholeNumber(fields[2]);
        if (!id || !icon) {
            listing.error = LibraryError::typeMismatch();
            return listing;
        }
        // The id is written back from its number, so " 05" becomes "5", and icon 7 gives
        // "icons/7.jpg".
        listing.updates.push_back(
            {k, true, fields[0], QString::number(*id), QStringLiteral("icons/%1.jpg").arg(*icon)});
    }
    return listing;
}

VideoRecord parseVideoRecord(const QString &body)
{
    VideoRecord record;
    const QStringList fields = body.split('|');
    std::optional<QString> *targets[] = {&record.title, &record.description, &record.path,
                                         &record.movie, &record.poster,      &record.posterId};
    // The six fields are read in order and any extra fields are ignored. At the first missing
    // field, error 9 is recorded and the fields read before it stay set.
    for (int i = 0; i < 6; ++i) {
        if (i >= fields.size()) {
            record.error = LibraryError::subscriptOutOfRange();
            return record;
        }
        // Only the poster id must be a number; the other fields are taken as written.
        if (i == 5) {
            const std::optional<long long> id = wholeNumber(fields[i]);
            if (!id) {
                record.error = LibraryError::typeMismatch();
                return record;
            }
            record.posterId = QString::number(*id);
        } else {
            *targets[i] = fields[i];
        }
    }
    return record;
}

} // namespace medialib
