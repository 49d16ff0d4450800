/*
 * Reads and writes per-user settings through ReadSetting and WriteSetting, addressed by
 * application, section and key. ReadSetting returns the given default when nothing usable is
 * stored. settingsFilePath puts each application's INI file in a vexlund folder under
 * XDG_CONFIG_HOME. The next read sees changes by another writer and a removed file. A junk file, a
 * folder or a FIFO in the file's place gives defaults, without a crash or a hang. BooleanText
 * turns a boolean into stored text, and SettingBoolean reads it back with a fallback.
 */
#include "config/settings_store.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

namespace {

TEST(SettingsStore, FreshStoreGivesDefaults)
{
    EXPECT_EQ(config::ReadSetting("Vexlund Clipsnare Alpha", "Settings", "MFLV", "1"), "1");
    EXPECT_EQ(config::ReadSetting("VXL", "Adapter", "Default", "0"), "0");
    // The fallback is false, so a true result shows that the default's text was parsed rather than
    // the fallback used.
    EXPECT_TRUE(config::SettingBoolean(
        config::ReadSetting("Clipsnare", "FirstOpen", "Value", config::BooleanText(true)), false));
}

TEST(SettingsStore, WritesLandInThePerUserFile)
{
    config::WriteSetting("Vexlund Clipsnare Alpha", "Settings", "Use Force", "0");
    config::WriteSetting("Clipsnare", "Last Open", "Now()", "2026-12-11 10:00:00");
    config::WriteSetting("Clipsnare", "FirstOpen", "Value", config::BooleanText(false));
    // The path is XDG_CONFIG_HOME, then a vexlund folder, then the application name with its
    // spaces kept, then ".ini".
    const QString path = qEnvironmentVariable("XDG_CONFIG_HOME") + "/vexlund/Vexlund Clipsnare Alpha.ini";
    EXPECT_EQ(config::settingsFilePath("Vexlund Clipsnare Alpha"), path);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(config::ReadSetting("Vexlund Clipsnare Alpha", "Settings", "Use Force", "1"), "0");
    EXPECT_EQ(config::ReadSetting("Vexlund Clipsnare Alpha", "Settings", "MFLV", "1"), "1");
    EXPECT_EQ(config::ReadSetting("Clipsnare", "Last Open", "Now()", ""), "2026-12-11 10:00:00");
    // The fallback is true here, so false can only come from the stored text.
    EXPECT_FALSE(config::SettingBoolean(config::ReadSetting("Clipsnare", "FirstOpen", "Value", "True"), true));
}

// Another process writes the file behind our back; the next read sees it.
TEST(SettingsStore, ReadsSeeOtherWriters)
{
    config::WriteSetting("VXL", "Adapter", "Default", "1");
    ASSERT_EQ(config::ReadSetting("VXL", "Adapter", "Default", "0"), "1");
    for (const char *value : {"2", "3", "4"}) {
        // A separate QSettings on the same file plays the other writer. sync puts its value on
        // disk before the read.
        QSettings other(config::settingsFilePath("VXL"), QSettings::IniFormat);
        other.setValue("Adapter/Default", value);
        other.sync();
        EXPECT_EQ(config::ReadSetting("VXL", "Adapter", "Default", "0"), value);
    }
    QFile::remove(config::settingsFilePath("VXL"));
    // Once the file is removed, the default comes back.
    EXPECT_EQ(config::ReadSetting("VXL", "Adapter", "Default", "0"), "0") << "a removed file gives defaults again";
}

TEST(SettingsStore, JunkOrUnreadableFilesGiveDefaults)
{
    const QString path = config::settingsFilePath("Vexlund Clipsnare Alpha");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    static const char bytes[] = "\x00\xff\xfe[[[=\n==\x01";
    // Passing the length keeps the embedded NULs in the junk.
    junk.write(QByteArray(bytes, sizeof bytes - 1));
    junk.close();
    EXPECT_EQ(config::ReadSetting("Vexlund Clipsnare Alpha", "Settings", "MFLV", "1"), "1");

    QFile::remove(path);
    // mkpath makes a folder at the file's own path.
    QDir().mkpath(path); // a folder where the file should be
    EXPECT_EQ(config::ReadSetting("Vexlund Clipsnare Alpha", "Settings", "MFLV", "1"), "1");
    config::WriteSetting("Vexlund Clipsnare Alpha", "Settings", "MFLV", "0"); // must not crash
}

// A FIFO (or any file that is not a regular one) where the settings belong
// must not hang the readers, nor the writer that reads before it writes.
TEST(SettingsStore, FifoInPlaceOfTheFileGivesDefaults)
{
    const QString path = config::settingsFilePath("VXL");
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Opening a FIFO for reading blocks until a writer appears, so neither the read nor the write
    // may open it.
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(config::ReadSetting("VXL", "Adapter", "Default", "0"), "0");
    config::WriteSetting("VXL", "Adapter", "Default", "3");
    // The write leaves the FIFO in place instead of replacing it with a file.
    EXPECT_TRUE(QFileInfo(path).exists() && !QFileInfo(path).isFile()) << "the FIFO is left alone";
    // The "3" written above was never stored, so the default is still returned.
    EXPECT_EQ(config::ReadSetting("VXL", "Adapter", "Default", "0"), "0");
}

} // namespace
