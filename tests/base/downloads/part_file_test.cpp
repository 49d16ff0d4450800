// A download's file while it arrives: NAME.part beside the target, renamed
// onto it only when whole.
#include "downloads/part_file.h"
#include "support/extended_attributes.h"
#include "support/qt_printers.h"
#include "support/requirements.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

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

// Runs a command as "nobody", as another user of the machine would (the
// test runs as root where CI runs).
bool asNobody(const QStringList &command)
{
    QProcess process;
    process.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} + command);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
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

// Another user's doing in a shared folder, sticky (as /tmp) or not: links
// planted at NAME.part are never written through, nor their dangling
// targets made. Run as root where CI runs, "nobody" plants them; as anyone
// else, the user does (a link is followed whoever made it).
TEST(PartFile, ALinkAtThePartIsNeverWrittenThrough)
{
    QTemporaryDir dir;
    const bool root = ::geteuid() == 0;
    // The other user reaches the shared folders, as /tmp is reached.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    for (const mode_t folderMode : {mode_t{01777}, mode_t{0777}}) {
        const QString shared = dir.filePath(QString::number(folderMode, 8));
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), folderMode), 0);
        const QString precious = dir.filePath("precious-" + QString::number(folderMode, 8));
        writeFile(precious, "a file of the victim's");
        const QString dangling = dir.filePath("made-" + QString::number(folderMode, 8));
        for (const QString &linkTarget : {precious, dangling}) {
            const QString target = shared + "/clip.flv";
            const QByteArray link = QFile::encodeName(target + ".part");
            ::unlink(link.constData());
            if (root) {
                ASSERT_TRUE(asNobody({"ln", "-s", linkTarget, QFile::decodeName(link)}));
                struct stat st {};
                ASSERT_EQ(::lstat(link.constData(), &st), 0);
                ASSERT_EQ(st.st_uid, 65534u) << "planted by the other user";
            } else {
                ASSERT_EQ(::symlink(QFile::encodeName(linkTarget).constData(), link.constData()), 0);
            }
            downloads::PartFile part(target);
            QString why;
            ASSERT_TRUE(part.open(&why)) << why.toStdString();
            part.file().write("the download");
            ASSERT_TRUE(part.commit(&why)) << why.toStdString();
            EXPECT_EQ(contents(target), "the download");
            EXPECT_EQ(contents(precious), "a file of the victim's");
            EXPECT_FALSE(QFileInfo::exists(dangling));
            EXPECT_FALSE(QFileInfo(target).isSymLink());
            QFile::remove(target);
        }
    }
}

// A part file arrives private, and leaves with the mode the umask gives.
TEST(PartFile, APartIsPrivateUntilWhole)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("clip.flv");
    downloads::PartFile part(target);
    ASSERT_TRUE(part.open(nullptr));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target + ".part").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(part.commit(nullptr));
    ::umask(mask);
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// What an earlier try left is gone on from only when it is the user's own
// regular file that nobody else can write, and says a version fit for a
// request line.
TEST(PartFile, OnlyAnOwnPrivatePartIsGoneOnFrom)
{
    QTemporaryDir dir;
    if (!testsupport::keepsExtendedAttributes(dir.path()))
        GTEST_SKIP() << "the folder for temporary files keeps no extended attributes";
    const QString target = dir.filePath("clip.flv");
    const QByteArray part = QFile::encodeName(target + ".part");
    const QByteArray link = "http://127.0.0.1/clip.flv";
    struct Case {
        const char *what;
        uid_t owner; // 0: the user's own
        mode_t mode;
        QByteArray version;
        bool hardLink, goneOn;
    };
    const bool root = ::geteuid() == 0;
    const std::vector<Case> cases = [&] {
        std::vector<Case> c = {
            {"the user's own, private", 0, 0600, "\"v1\"", false, true},
            {"writable by the group", 0, 0660, "\"v1\"", false, false},
            {"writable by anyone", 0, 0666, "\"v1\"", false, false},
            {"a second name of another file", 0, 0600, "\"v1\"", true, false},
            {"a version with a CR", 0, 0600, "\"v1\"\rX-Injected: 1", false, false},
            {"a version with a LF of its own", 0, 0600, "", false, false},
        };
        if (root)
            c.push_back({"another user's", 65534, 0644, "\"v1\"", false, false});
        return c;
    }();
    // A shared folder, sticky as /tmp, that the other user reaches.
    if (root) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
    }
    for (const Case &c : cases) {
        ::unlink(part.constData());
        if (c.owner != 0) {
            // Planted by the other user, then named for the link.
            ASSERT_TRUE(
                asNobody({"sh", "-c", "head -c 4000 /dev/zero >\"$0\" && chmod 644 \"$0\"", QFile::decodeName(part)}));
        } else {
            writeFile(target + ".part", QByteArray(4000, 'x'));
            ASSERT_EQ(::chmod(part.constData(), c.mode), 0);
        }
        const QByteArray note = link + '\n' + c.version + '\n' + "9000";
        ASSERT_EQ(::setxattr(part.constData(), "user.clipsnare.earlier", note.constData(), note.size(), 0), 0);
        const QByteArray second = part + ".second";
        ::unlink(second.constData());
        if (c.hardLink) {
            ASSERT_EQ(::link(part.constData(), second.constData()), 0);
        }
        downloads::PartFile file(target);
        const auto earlier = file.earlierPart(link);
        EXPECT_EQ(earlier.has_value(), c.goneOn) << c.what;
        if (earlier) {
            EXPECT_EQ(earlier->have, 4000) << c.what;
        }
        // Another's part is not continued: a new one is made in its place.
        if (!earlier) {
            ASSERT_TRUE(file.open(nullptr)) << c.what;
            struct stat st {};
            ASSERT_EQ(::stat(part.constData(), &st), 0);
            EXPECT_EQ(st.st_size, 0) << c.what;
            EXPECT_EQ(st.st_uid, ::geteuid()) << c.what;
        }
        ::unlink(second.constData());
    }
}

} // namespace
