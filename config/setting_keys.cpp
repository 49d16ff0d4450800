/*
 * Maps each SettingKey to the application, section, key and default text it is stored under, and
 * reads and writes settings through that table. Number reads take the leading number of the stored
 * text. The stored adapter setting is a one-based number that is turned into a zero-based index
 * here.
 */
#include "config/setting_keys.h"

#include "config/settings_store.h"
#include "numbers/lenient_number.h"

#include <array>
#include <cmath>

namespace config {

namespace {

constexpr const char *kClipsnare = "Clipsnare";
constexpr const char *kMonitor = "Vexlund Clipsnare Alpha";
constexpr const char *kPlayer = "Clipsnare PLAYER";

// In the order of SettingKey.
constexpr std::array<SettingKeyInfo, 15> kTable = {{
    {kClipsnare, "FirstOpen", "Value", "True"},
    {kClipsnare, "MLFirstOpen", "Value", ""},
    {kClipsnare, "Last Open", "Now()", ""},
    {kClipsnare, "MLLast Open", "Now()", ""},
    {"VXL", "Adapter", "Default", "0"},
    {kMonitor, "Settings", "MFLV", "1"},
    {kMonitor, "Settings", "MP3 Stream", "1"},
    {kMonitor, "Settings", "Use Force", "1"},
    {kMonitor, "Settings", "Encrypted Notice", "1"},
    {kPlayer, "Vexlund", "sot", "0"},
    {kPlayer, "Vexlund", "ase", "1"},
    {kPlayer, "Vexlund", "top", ""},
    {kPlayer, "Vexlund", "left", ""},
    {kPlayer, "Vexlund", "height", ""},
    {kPlayer, "Vexlund", "width", ""},
}};
// A table with more or fewer rows than the keys up to PlayerWidth fails the build, which keeps
// indexing by key in range.
static_assert(kTable.size() == static_cast<std::size_t>(SettingKey::PlayerWidth) + 1);

} // namespace

const SettingKeyInfo &settingKeyInfo(SettingKey key)
{
    return kTable[static_cast<std::size_t>(key)];
}

QString ReadSetting(SettingKey key)
{
    return ReadSetting(key, QString::fromLatin1(settingKeyInfo(key).defaultText));
}

QString ReadSetting(SettingKey key, const QString &defaultText)
{
    const SettingKeyInfo &k = settingKeyInfo(key);
    return ReadSetting(QString::fromLatin1(k.application), QString::fromLatin1(k.section),
                       QString::fromLatin1(k.key), defaultText);
}

double ReadSettingNumber(SettingKey key)
{
    // The text read falls back to the table's default when nothing is stored.
    return numbers::leadingNumber(ReadSetting(key));
}

void WriteSetting(SettingKey key, const QString &text)
{
    const SettingKeyInfo &k = settingKeyInfo(key);
    WriteSetting(QString::fromLatin1(k.application), QString::fromLatin1(k.section), QString::fromLatin1(k.key),
                 text);
}

int storedAdapterIndex()
{
    const double stored = ReadSettingNumber(SettingKey::DefaultAdapter);
    // The negated test also rejects NaN. Zero, negatives and values above 32768 give -1, meaning
    // no adapter.
    if (!(stored > 0) || stored > 32768)
        return -1;
    // Example: a stored 3.4 rounds to 3 and gives index 2.
    return static_cast<int>(std::nearbyint(stored)) - 1;
}

} // namespace config
