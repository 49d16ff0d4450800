// Which adapter a list opens with and how it is remembered: by name first,
// since a new or missing interface moves every number after it.
#include "capture/default_adapter.h"
#include "config/setting_keys.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using capture::Adapter;
using capture::AdapterKind;

std::vector<Adapter> adaptersNamed(const QStringList &names, const QStringList &descriptions = {})
{
    std::vector<Adapter> adapters;
    for (int i = 0; i < names.size(); ++i)
        adapters.push_back({.index = i,
                            .name = names[i],
                            .description = descriptions.value(i),
                            .kind = capture::adapterKindOf(names[i])});
    return adapters;
}

// The list of this machine's kind: a pseudo-device first, the loopback, a
// Bluetooth monitor, the network adapter last.
const QStringList kMachine = {"any", "lo", "bluetooth-monitor", "eth0", "nflog"};

TEST(DefaultAdapter, PreselectionTable)
{
    const QStringList scheduler = {"Packet Scheduler Miniport", "", "Packet Scheduler Miniport", ""};
    struct {
        const char *why;
        std::vector<Adapter> adapters;
        int stored;
        int expected;
    } cases[] = {
        {"a valid stored entry wins", adaptersNamed(kMachine), 1, 1},
        {"a stored pseudo-device is the user's choice", adaptersNamed(kMachine), 0, 0},
        {"nothing stored: the network adapter, not a pseudo-device or the loopback", adaptersNamed(kMachine), -1, 3},
        {"a stored entry past the list is nothing stored", adaptersNamed(kMachine), 9, 3},
        {"the later scheduler wins", adaptersNamed({"a", "b", "c", "d"}, scheduler), -1, 2},
        {"Microsoft's", adaptersNamed({"lo", "t"}, {"", "Microsoft's Tunnel"}), -1, 1},
        {"only the loopback", adaptersNamed({"any", "lo", "dbus-system"}), -1, 1},
        {"only pseudo-devices", adaptersNamed({"any", "nfqueue"}), -1, -1},
        {"no adapters", {}, 2, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(capture::preselectedAdapter(c.adapters, c.stored), c.expected) << c.why;
}

TEST(DefaultAdapter, PseudoDevicesSayWhatTheyAre)
{
    struct {
        const char *name, *description, *caption;
    } cases[] = {
        {"eth0", "", "eth0"},
        {"eth0", "Intel Ethernet", "Intel Ethernet"},
        {"eth0", "  ", "eth0"},
        {"lo", "", "lo"},
        {"bluetooth-monitor", "Bluetooth Linux Monitor", "Bluetooth Linux Monitor (pseudo-device)"},
        {"dbus-session", "D-Bus session bus", "D-Bus session bus (pseudo-device)"},
        {"nflog", "", "nflog (pseudo-device)"},
        // Said once, not twice.
        {"any", "Pseudo-device that captures on all interfaces", "Pseudo-device that captures on all interfaces"},
    };
    for (const auto &c : cases) {
        const Adapter a{
            .index = 0, .name = c.name, .description = c.description, .kind = capture::adapterKindOf(c.name)};
        EXPECT_EQ(a.caption(), c.caption) << c.name;
    }
}

TEST(DefaultAdapter, StoredByNumberAndName)
{
    const std::vector<Adapter> machine = adaptersNamed(kMachine);
    capture::storeAdapter(&machine[3]);
    EXPECT_EQ(config::ReadSetting(config::SettingKey::DefaultAdapter), "4") << "index + 1, as linkseek reads it";
    EXPECT_EQ(config::ReadSetting(config::SettingKey::DefaultAdapterName), "eth0");
    EXPECT_EQ(capture::storedAdapter(machine), 3);

    // A new interface before it moves the number; the name still finds it.
    const std::vector<Adapter> grown = adaptersNamed({"any", "lo", "docker0", "bluetooth-monitor", "eth0", "nflog"});
    EXPECT_EQ(capture::storedAdapter(grown), 4);
    // Gone: nothing is stored rather than whichever adapter took its number.
    const std::vector<Adapter> shrunk = adaptersNamed({"any", "lo", "bluetooth-monitor", "wlan0", "nflog"});
    EXPECT_EQ(capture::storedAdapter(shrunk), -1);
    EXPECT_EQ(capture::preselectedAdapter(shrunk, capture::storedAdapter(shrunk)), 3);

    capture::storeAdapter(nullptr);
    EXPECT_EQ(config::ReadSetting(config::SettingKey::DefaultAdapter), "0");
    EXPECT_EQ(config::ReadSetting(config::SettingKey::DefaultAdapterName), "");
    EXPECT_EQ(capture::storedAdapter(machine), -1);
}

// A number without a name (written before names were kept, or by hand)
// still decides.
TEST(DefaultAdapter, ANumberAloneStillDecides)
{
    const std::vector<Adapter> machine = adaptersNamed(kMachine);
    for (const auto &[stored, index] :
         std::initializer_list<std::pair<const char *, int>>{{"2", 1}, {"5", 4}, {"6", -1}, {"0", -1}, {"abc", -1}}) {
        config::WriteSetting(config::SettingKey::DefaultAdapter, stored);
        EXPECT_EQ(capture::storedAdapter(machine), index) << stored;
    }
}

} // namespace
