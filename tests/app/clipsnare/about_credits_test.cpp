#include "clipsnare/about_credits.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

TEST(Credits, ReadOnlyWhenTheFileIsTheOneShipped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("image.clx");
    const QByteArray shipped = "First\r\n\r\nThird line\r\n";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(shipped);
    f.close();

    const clipsnare::CreditsFile ok = clipsnare::loadCredits(path, sha256(shipped));
    EXPECT_EQ(ok.problem, clipsnare::CreditsFile::Problem::None);
    EXPECT_EQ(ok.lines, (QStringList{"First", "", "Third line"}));

    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("First\r\n\r\nThird line!\r\n");
    f.close();
    EXPECT_EQ(clipsnare::loadCredits(path, sha256(shipped)).problem, clipsnare::CreditsFile::Problem::Altered);
    EXPECT_EQ(clipsnare::loadCredits(dir.filePath("missing.clx"), sha256(shipped)).problem,
              clipsnare::CreditsFile::Problem::Unreadable);
}

TEST(Credits, ShippedFilePassesItsCheck)
{
    const clipsnare::CreditsFile shipped =
        clipsnare::loadCredits(CLIPSNARE_BIN_DIR "/image.clx", clipsnare::shippedCreditsSha256());
    EXPECT_EQ(shipped.problem, clipsnare::CreditsFile::Problem::None);
    EXPECT_GT(shipped.lines.size(), 5);
}

// Three lines in a box of ten rows: they rise one step a frame, then ten
// empty rows follow before they come again.
TEST(Credits, ScrollerRepeatsAfterABoxfulOfEmptyRows)
{
    const int lineHeight = 10;
    clipsnare::CreditsScroller s({"one", "", "three"}, 200, 95, lineHeight, 2,
                                 [](const QString &line) { return static_cast<int>(line.size()) * 10; });
    EXPECT_EQ(s.visibleCount(), 10);
    EXPECT_EQ(s.lineCount(), 13);
    ASSERT_EQ(s.rows().size(), 10u);
    EXPECT_EQ(s.rows()[0].y, 0);
    EXPECT_EQ(s.rows()[9].text, "one") << "the first drawn row is line first + 1";
    EXPECT_EQ(s.rows()[9].x, (200 - 30) / 2) << "centred";

    s.tick();
    EXPECT_EQ(s.rows()[0].y, -2);
    // After a line height and a step, every row has moved up one line.
    for (int i = 0; i < 5; ++i)
        s.tick();
    EXPECT_EQ(s.rows()[0].y, 0);
    EXPECT_EQ(s.rows()[8].text, "one");
    EXPECT_EQ(s.rows()[9].text, "") << "an empty line scrolls as an empty row";

    QStringList seen;
    for (int frame = 0; frame < 13 * 6; ++frame) {
        seen << s.rows()[9].text;
        for (int i = 0; i < 6; ++i)
            s.tick();
    }
    EXPECT_EQ(seen.mid(0, 13), (QStringList{"", "three", "", "", "", "", "", "", "", "", "", "", "one"}));
    EXPECT_EQ(seen.mid(13, 13), seen.mid(0, 13)) << "and so on";
}

} // namespace
