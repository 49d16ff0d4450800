// The media library's server replies, read apart from the window.
#include "medialib/library_replies.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

QString listing(int entries, bool finalLineEnd = true)
{
    QString body = "3,1,0";
    for (int i = 1; i <= entries; ++i)
        body += QStringLiteral("\r\n%1,%2,%3")
                    .arg(i % 2 ? "\\Folder " + QString::number(i) : "Video " + QString::number(i))
                    .arg(i * 10)
                    .arg(i);
    return body + (finalLineEnd ? "\r\n" : "");
}

TEST(LibraryReplies, PacketMarkersAreRequired)
{
    EXPECT_EQ(medialib::packetBody("<packet>a</packet>"), "a");
    // Both markers are removed wherever they occur, and text outside them is kept.
    EXPECT_EQ(medialib::packetBody("x<packet>a</packet>y<packet>"), "xay") << "every marker goes, nothing else";
    // Without a closing marker, or with no marker at all, there is no body.
    EXPECT_EQ(medialib::packetBody("<packet>a"), std::nullopt);
    EXPECT_EQ(medialib::packetBody("<html>Not Found</html>"), std::nullopt);
    EXPECT_EQ(medialib::packetBody(""), std::nullopt);
}

TEST(LibraryReplies, FolderListings)
{
    struct {
        const char *why;
        QString body;
        int filled;
        std::optional<medialib::LibraryError> error;
    } cases[] = {
        {"three entries and a final line end", listing(3), 3, std::nullopt},
        {"without the final line end the last line is never used", listing(3, false), 2, std::nullopt},
        {"twelve entries fill eight slots", listing(12), 8, std::nullopt},
        {"no entries", "3,0,0\r\n", 0, std::nullopt},
        {"an entry with two fields", "3,1,0\r\n\\A,1\r\n", 0, medialib::LibraryError::subscriptOutOfRange()},
        {"a header whose third field is no number", "3,1,x\r\n\\A,1,2\r\n", 0, medialib::LibraryError::typeMismatch()},
        {"a header of two fields", "3,1\r\n\\A,1,2\r\n", 0, medialib::LibraryError::subscriptOutOfRange()},
    };
    // Slots are counted by their filled flags. A listing has eight slots, so twelve entries fill
    // only eight, and a last line without its line end is dropped. On success all eight updates
    // come back, with the unused ones emptied. A short entry or header gives subscriptOutOfRange,
    // and a header field that is no number gives typeMismatch.
    for (const auto &c : cases) {
        const medialib::FolderListing l = medialib::parseFolderListing(c.body);
        int filled = 0;
        for (const medialib::SlotUpdate &u : l.updates)
            filled += u.filled;
        EXPECT_EQ(filled, c.filled) << c.why;
        EXPECT_EQ(l.error, c.error) << c.why;
        if (!c.error) {
            EXPECT_EQ(l.updates.size(), 8u) << c.why << ": the rest are emptied";
        }
    }
    // The id loses its leading zeros, so 0012 becomes 12, and the third field, 7, names the icon
    // icons/7.jpg.
    const medialib::FolderListing l = medialib::parseFolderListing("1,2,3\r\n\\Cartoons,0012,7\r\nClip,5,2\r\n");
    ASSERT_EQ(l.updates.size(), 8u);
    EXPECT_EQ(l.updates[0], (medialib::SlotUpdate{0, true, "\\Cartoons", "12", "icons/7.jpg"}))
        << "id 0012 is kept as 12";
    EXPECT_EQ(l.updates[1].caption, "Clip");
}

TEST(LibraryReplies, VideoRecords)
{
    // Fields are split on |, and the sixth gives the poster id, with 0042 read as 42.
    const medialib::VideoRecord six =
        medialib::parseVideoRecord("Title|Desc|Root->Movies|http://h/p.swf?file=v.flv|Poster|0042");
    EXPECT_EQ(six.title, "Title");
    EXPECT_EQ(six.movie, "http://h/p.swf?file=v.flv");
    EXPECT_EQ(six.poster, "Poster");
    EXPECT_EQ(six.posterId, "42");
    EXPECT_EQ(six.error, std::nullopt);
    // With five fields the poster id is missing, and the record also reports subscriptOutOfRange.
    const medialib::VideoRecord five = medialib::parseVideoRecord("Title|Desc|Root|http://h/p.swf|Poster");
    EXPECT_EQ(five.poster, "Poster") << "the fields that are there are used";
    EXPECT_EQ(five.posterId, std::nullopt);
    EXPECT_EQ(five.error, medialib::LibraryError::subscriptOutOfRange());
}

} // namespace
