/*
 * Runs the built CLI binary as a separate process: its "adapters" command prints one line per
 * adapter, and a copy cut off from the capture library must fail with a clear message.
 */
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kCli = CLIPSNARE_BIN_DIR "/clipsnare-cli";

TEST(CliAdapters, ListsEveryAdapterWithItsIndex)
{
    // kCli is an absolute path into the build folder, so the test runs the binary as built, beside
    // its libraries.
    QProcess cli;
    cli.start(kCli, {"adapters"});
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QStringList lines = QString::fromLocal8Bit(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    bool sawLoopback = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split('\t');
        ASSERT_EQ(fields.size(), 3) << lines[i].toStdString();
        // The first of the three tab-separated fields must equal the line's zero-based position,
        // so numbering starts at 0 with no gaps; the second is the adapter name.
        EXPECT_EQ(fields[0], QString::number(i));
        sawLoopback |= fields[1] == "lo";
    }
    EXPECT_TRUE(sawLoopback);
}

TEST(CliAdapters, MissingLibraryIsReportedAndFails)
{
    QTemporaryDir dir;
    const QString lonely = dir.filePath("clipsnare-cli");
    // The copy sits alone in a fresh temporary folder, so the capture library it needs cannot be
    // found next to it.
    ASSERT_TRUE(QFile::copy(kCli, lonely));
    QProcess cli;
    cli.start(lonely, {"adapters"});
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 3) << "the capture library cannot be opened";
    EXPECT_TRUE(cli.readAllStandardError().contains("libpktwell.so"));
    EXPECT_TRUE(cli.readAllStandardOutput().isEmpty());
}

} // namespace
