// The table of stored keys: every key where the three programs and linkseek
// expect it, letter for letter, with its reader's default.
#include "config/setting_keys.h"
#include "config/settings_store.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using config::SettingKey;

// The application, section, key name and default must match letter for letter, spaces and case
// included, as in "Last Open" and "Now()".
TEST(SettingKeys, EveryKeyWhereItIsStored)
{
    struct {
        SettingKey key;
        const char *application, *section, *name, *defaultText;
    } cases[] = {
        {SettingKey::FirstOpen, "Clipsnare", "FirstOpen", "Value", "True"},
        {SettingKey::MLFirstOpen, "Clipsnare", "MLFirstOpen", "Value", ""},
        {SettingKey::LastOpen, "Clipsnare", "Last Open", "Now()", ""},
        {SettingKey::MLLastOpen, "Clipsnare", "MLLast Open", "Now()", ""},
        {SettingKey::DefaultAdapter, "VXL", "Adapter", "Default", "0"},
        {SettingKey::DefaultAdapterName, "VXL", "Adapter", "Name", ""},
        {SettingKey::MonitorFlv, "Vexlund Clipsnare Alpha", "Settings", "MFLV", "1"},
        {SettingKey::MonitorMp3, "Vexlund Clipsnare Alpha", "Settings", "MP3 Stream", "1"},
        {SettingKey::UseForce, "Vexlund Clipsnare Alpha", "Settings", "Use Force", "1"},
        {SettingKey::EncryptedNotice, "Vexlund Clipsnare Alpha", "Settings", "Encrypted Notice", "1"},
        {SettingKey::PlayerStayOnTop, "Clipsnare PLAYER", "Vexlund", "sot", "0"},
        {SettingKey::PlayerAssociate, "Clipsnare PLAYER", "Vexlund", "ase", "1"},
        {SettingKey::PlayerTop, "Clipsnare PLAYER", "Vexlund", "top", ""},
        {SettingKey::PlayerLeft, "Clipsnare PLAYER", "Vexlund", "left", ""},
        {SettingKey::PlayerHeight, "Clipsnare PLAYER", "Vexlund", "height", ""},
        {SettingKey::PlayerWidth, "Clipsnare PLAYER", "Vexlund", "width", ""},
    };
    for (const auto &c : cases) {
        const config::SettingKeyInfo &info = config::settingKeyInfo(c.key);
        EXPECT_EQ(info.id, c.key) << c.name;
        EXPECT_STREQ(info.application, c.application) << c.name;
        EXPECT_STREQ(info.section, c.section) << c.name;
        EXPECT_STREQ(info.key, c.name);
        EXPECT_STREQ(info.defaultText, c.defaultText) << c.name;
        // A key written through the table is read at that address.
        config::WriteSetting(c.key, "42");
        EXPECT_EQ(config::ReadSetting(c.application, c.section, c.name, ""), "42") << c.name;
    }
}

TEST(StoredAdapterIndex, OneBasedNumberTakenToTheNearestInteger)
{
    // The stored number is one-based, so "1" gives index 0. Halves round to the even integer:
    // "2.5" becomes 2 (index 1) and "3.5" becomes 4 (index 3), while "2.6" becomes 3 (index 2).
    // Trailing text and a leading blank still give a number. Zero, "0.4" (which rounds to 0),
    // negatives, text and empty input give -1, and "1e9" gives 0.
    const std::pair<const char *, int> cases[] = {
        {"1", 0},  {"3", 2},    {"2.6", 2}, {"2.5", 1},  {"3.5", 3}, {"2x", 1},  {" 2", 1},
        {"0", -1}, {"0.4", -1}, {"-1", -1}, {"abc", -1}, {"", -1},   {"1e9", 0},
    };
    for (const auto &[stored, index] : cases) {
        config::WriteSetting(config::SettingKey::DefaultAdapter, stored);
        EXPECT_EQ(config::storedAdapterIndex(), index) << '"' << stored << '"';
    }
}

} // namespace
