#include "capture/default_adapter.h"

#include "config/setting_keys.h"

#include <algorithm>

namespace capture {

namespace {

bool isLoopback(const Adapter &adapter)
{
    return adapter.name == QLatin1String("lo");
}

} // namespace

int storedAdapter(const std::vector<Adapter> &adapters)
{
    const QString name = config::ReadSetting(config::SettingKey::DefaultAdapterName);
    if (!name.isEmpty()) {
        const auto named =
            std::find_if(adapters.begin(), adapters.end(), [&](const Adapter &a) { return a.name == name; });
        return named == adapters.end() ? -1 : named->index;
    }
    const int index = config::storedAdapterIndex();
    return index < static_cast<int>(adapters.size()) ? index : -1;
}

void storeAdapter(const Adapter *adapter)
{
    config::WriteSetting(config::SettingKey::DefaultAdapter, QString::number(adapter ? adapter->index + 1 : 0));
    config::WriteSetting(config::SettingKey::DefaultAdapterName, adapter ? adapter->name : QString());
}

int preselectedAdapter(const std::vector<Adapter> &adapters, int stored)
{
    const int count = static_cast<int>(adapters.size());
    if (stored >= 0 && stored < count)
        return stored;
    int scheduler = -1;
    for (int i = 0; i < count; ++i) {
        const QString &d = adapters[static_cast<std::size_t>(i)].description;
        if (d.contains("Microsoft's") || d.contains("Packet Scheduler"))
            scheduler = i;
    }
    if (scheduler >= 0)
        return scheduler;
    int loopback = -1;
    for (int i = 0; i < count; ++i) {
        const Adapter &a = adapters[static_cast<std::size_t>(i)];
        if (a.kind != AdapterKind::Network)
            continue;
        if (!isLoopback(a))
            return i;
        if (loopback < 0)
            loopback = i;
    }
    return loopback;
}

} // namespace capture
