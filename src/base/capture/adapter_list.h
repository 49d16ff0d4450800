// The capture adapters as every caller lists them: one walk over the
// library's table, one error policy.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace capture {

class Pktwell;

enum class AdapterKind {
    Network, // an adapter that carries traffic of its own (the loopback adapter too)
    PseudoDevice, // "any", a Bluetooth, USB or netfilter monitor, a D-Bus bus
};

struct Adapter {
    int index = 0; // the library's 0-based index; a stored adapter number is index + 1
    QString name; // the device name ("eth0", "any")
    QString description; // libpcap's description; on Linux often empty
    AdapterKind kind = AdapterKind::Network;

    // How a list names it: its description, or its device name when it has
    // none (an empty line could not be told from another); a pseudo-device
    // says it is one, as it carries no adapter's own traffic.
    QString caption() const;
};

// What a device name says about the device.
AdapterKind adapterKindOf(const QString &name);

// Enumerates afresh (PktwellInit) and reads every adapter, in the library's
// order. None, with the library's or the loader's text in `error`, when the
// adapters cannot be listed; library.loaderFailed() then tells whether the
// library itself could not be loaded.
std::optional<std::vector<Adapter>> listAdapters(Pktwell &library, QString *error = nullptr);

} // namespace capture
