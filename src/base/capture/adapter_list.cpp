#include "capture/adapter_list.h"

#include "capture/pktwell_loader.h"

#include <cstring>

namespace capture {

QString Adapter::caption() const
{
    QString plain = description.trimmed().isEmpty() ? name : description;
    if (kind == AdapterKind::PseudoDevice && !plain.contains(QLatin1String("pseudo-device"), Qt::CaseInsensitive))
        return plain + QStringLiteral(" (pseudo-device)");
    return plain;
}

AdapterKind adapterKindOf(const QString &name)
{
    static const char *const pseudoPrefixes[] = {"bluetooth", "nflog", "nfqueue", "dbus-", "usbmon"};
    if (name == "any")
        return AdapterKind::PseudoDevice;
    for (const char *prefix : pseudoPrefixes)
        if (name.startsWith(QLatin1String(prefix)))
            return AdapterKind::PseudoDevice;
    return AdapterKind::Network;
}

std::optional<std::vector<Adapter>> listAdapters(Pktwell &library, QString *error)
{
    auto failWith = [&]() -> std::optional<std::vector<Adapter>> {
        if (error)
            *error = QString::fromLocal8Bit(library.errorDescription().c_str());
        return std::nullopt;
    };
    const int32_t count = library.init();
    if (count < 0)
        return failWith();
    std::vector<Adapter> adapters;
    for (int16_t i = 0; i < count && i >= 0; ++i) {
        AdapterInfo info{};
        if (library.getAdapterInfo(i, &info) != 0)
            return failWith();
        Adapter adapter;
        adapter.index = i;
        adapter.name = QString::fromLocal8Bit(
            info.AdapterName, static_cast<qsizetype>(strnlen(info.AdapterName, sizeof info.AdapterName)));
        adapter.description = QString::fromLocal8Bit(
            info.Description, static_cast<qsizetype>(strnlen(info.Description, sizeof info.Description)));
        adapter.kind = adapterKindOf(adapter.name);
        adapters.push_back(adapter);
    }
    return adapters;
}

} // namespace capture
