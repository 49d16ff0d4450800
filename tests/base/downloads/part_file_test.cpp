// A download's file while it arrives: NAME.part beside the target, renamed
// onto it only when whole.
#include "downloads/part_file.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(PartFile, TheTargetChangesOnlyOnCommit)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("thesis.docx");
    writeFile(target, "the user's own work");
    {
        downloads::PartFile part(target);
        QString why;
        ASSERT_TRUE(part.open(&why)) << why.toStdString();
        EXPECT_EQ(part.path(), target + ".part");
        part.file().write("a server's bytes");
        part.file().flush();
        EXPECT_EQ(contents(target), "the user's own work") << "nothing touches the target while it arrives";
        part.discard();
        EXPECT_FALSE(QFileInfo::exists(target + ".part"));
    }
    EXPECT_EQ(contents(target), "the user's own work");
    {
        downloads::PartFile part(target);
        ASSERT_TRUE(part.open(nullptr));
        part.file().write("whole");
        QString why;
        ASSERT_TRUE(part.commit(&why)) << why.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target + ".part"));
    }
    EXPECT_EQ(contents(target), "whole");
}

TEST(PartFile, ADeviceIsWrittenInPlace)
{
    downloads::PartFile part("/dev/null");
    ASSERT_TRUE(part.open(nullptr));
    EXPECT_EQ(part.path(), "/dev/null") << "no .part beside a device";
    part.file().write("x");
    EXPECT_TRUE(part.commit(nullptr));
    EXPECT_TRUE(QFileInfo("/dev/null").exists());
}

TEST(PartFile, AFolderThatCannotTakeThePartSaysWhy)
{
    downloads::PartFile part("/nonexistent-folder/clip.flv");
    QString why;
    EXPECT_FALSE(part.open(&why));
    EXPECT_FALSE(why.isEmpty());

    // A folder as the target: refused, and nothing is put beside it.
    QTemporaryDir dir;
    const QString folder = dir.filePath("folder");
    QDir().mkpath(folder);
    downloads::PartFile onFolder(folder);
    EXPECT_FALSE(onFolder.open(&why));
    EXPECT_EQ(why, "Is a directory");
    EXPECT_FALSE(QFileInfo::exists(folder + ".part"));
}

} // namespace
