/*
 * Maps each SettingKey to a row of application, section, key and default text, and routes typed
 * reads and writes to the store's string-based functions. The table is indexed by the enum's
 * value, and a compile-time check keeps each row at its own place. storedAdapterIndex turns the
 * stored 1-based adapter number into a 0-based index, or -1.
 */
#include "config/setting_keys.h"

#include "config/settings_store.h"
#include "numbers/lenient_number.h"

#include <cmath>
#include <iterator>

namespace config {

namespace {

// Application names shared by several rows. These texts key the store, so changing one stops reads
// from finding values written under the old text.
constexpr const char *kClipsnare = "Clipsnare";
constexpr const char *kMonitor = "Vexlund Clipsnare Alpha";
constexpr const char *kPlayer = "Clipsnare PLAYER";

// One row per key, in the order of SettingKey (checked below).
constexpr SettingKeyInfo kTable[] = {
    {.id = SettingKey::FirstOpen,
     .application = kClipsnare,
     .section = "FirstOpen",
     .key = "Value",
     .defaultText = "True"},
    {.id = SettingKey::MLFirstOpen,
     .application = kClipsnare,
     .section = "MLFirstOpen",
     .key = "Value",
     .defaultText = ""},
    {.id = SettingKey::LastOpen, .application = kClipsnare, .section = "Last Open", .key = "Now()", .defaultText = ""},
    {.id = SettingKey::MLLastOpen,
     .application = kClipsnare,
     .section = "MLLast Open",
     .key = "Now()",
     .defaultText = ""},
    {.id = SettingKey::DefaultAdapter,
     .application = "VXL",
     .section = "Adapter",
     .key = "Default",
     .defaultText = "0"},
    {.id = SettingKey::DefaultAdapterName,
     .application = "VXL",
     .section = "Adapter",
     .key = "Name",
     .defaultText = ""},
    {.id = SettingKey::MonitorFlv, .application = kMonitor, .section = "Settings", .key = "MFLV", .defaultText = "1"},
    {.id = SettingKey::MonitorMp3,
     .application = kMonitor,
     .section = "Settings",
     .key = "MP3 Stream",
     .defaultText = "1"},
    {.id = SettingKey::UseForce,
     .application = kMonitor,
     .section = "Settings",
     .key = "Use Force",
     .defaultText = "1"},
    {.id = SettingKey::EncryptedNotice,
     .application = kMonitor,
     .section = "Settings",
     .key = "Encrypted Notice",
     .defaultText = "1"},
    {.id = SettingKey::KeyLogFile, .application = kMonitor, .section = "Settings", .key = "Key Log", .defaultText = ""},
    {.id = SettingKey::MonitorStreams,
     .application = kMonitor,
     .section = "Settings",
     .key = "Monitor Streams",
     .defaultText = "1"},
    {.id = SettingKey::MonitorMedia,
     .application = kMonitor,
     .section = "Settings",
     .key = "Monitor Media",
     .defaultText = "1"},
    {.id = SettingKey::PlayerStayOnTop, .application = kPlayer, .section = "Vexlund", .key = "sot", .defaultText = "0"},
    {.id = SettingKey::PlayerAssociate, .application = kPlayer, .section = "Vexlund", .key = "ase", .defaultText = "1"},
    {.id = SettingKey::PlayerTop, .application = kPlayer, .section = "Vexlund", .key = "top", .defaultText = ""},
    {.id = SettingKey::PlayerLeft, .application = kPlayer, .section = "Vexlund", .key = "left", .defaultText = ""},
    {.id = SettingKey::PlayerHeight, .application = kPlayer, .section = "Vexlund", .key = "height", .defaultText = ""},
    {.id = SettingKey::PlayerWidth, .application = kPlayer, .section = "Vexlund", .key = "width", .defaultText = ""},
};

// At compile time, each row's id must equal its index and the row count must be PlayerWidth + 1. A
// new enum value without a row, or a row out of place, then fails the build instead of making
// settingKeyInfo return another key's row.
constexpr bool rowsInKeyOrder()
{
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        if (kTable[i].id != static_cast<SettingKey>(i))
            return false;
    return std::size(kTable) == static_cast<std::size_t>(SettingKey::PlayerWidth) + 1;
}
static_assert(rowsInKeyOrder(), "every SettingKey has its row, at its own place");

} // namespace

const SettingKeyInfo &settingKeyInfo(SettingKey key)
{
    // Direct indexing relies on the check above to tie each enum value to its row.
    return kTable[static_cast<std::size_t>(key)];
}

QString ReadSetting(SettingKey key)
{
    // Defaults are plain character strings, decoded as Latin-1 like the names.
    return ReadSetting(key, QString::fromLatin1(settingKeyInfo(key).defaultText));
}

QString ReadSetting(SettingKey key, const QString &defaultText)
{
    const SettingKeyInfo &k = settingKeyInfo(key);
    return ReadSetting(QString::fromLatin1(k.application), QString::fromLatin1(k.section), QString::fromLatin1(k.key),
                       defaultText);
}

double ReadSettingNumber(SettingKey key)
{
    // A stored "2x" reads 2; an absent key reads its default text, so DefaultAdapter gives 0.
    return numbers::leadingNumber(ReadSetting(key));
}

void WriteSetting(SettingKey key, const QString &text)
{
    const SettingKeyInfo &k = settingKeyInfo(key);
    // Writes use the same triple as reads, so a value written is the one read back.
    WriteSetting(QString::fromLatin1(k.application), QString::fromLatin1(k.section), QString::fromLatin1(k.key), text);
}

int storedAdapterIndex()
{
    const double stored = ReadSettingNumber(SettingKey::DefaultAdapter);
    // !(stored > 0) also rejects NaN, which fails every comparison. Zero (none), negatives and
    // values above 32768 all return -1.
    if (!(stored > 0) || stored > 32768)
        return -1;
    // Rounded, then made 0-based: "3" gives 2, "2.6" gives 2, and "0.3" rounds to 0 and gives -1.
    return static_cast<int>(std::nearbyint(stored)) - 1;
}

} // namespace config
