// The program's own connections that no header can mark: inside TLS the
// own-traffic line cannot be seen, and the browser's key log has no
// secrets for them. Whoever opens one says so here for as long as it is
// open (the local port of an own socket, the host a player or a probe is
// fetching from), and the monitor leaves those connections alone: no offer,
// no notice. The monitor reads frames a moment after they pass, so a port or
// host stays own for a while (kLingerMs) after it is removed.
//
// The program owns one and hands it to every part that opens connections
// and to the monitor that reads them. Any thread; a port is looked up
// without a lock, since the monitor asks for every frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace config {

class OwnConnections {
public:
    static constexpr std::int64_t kLingerMs = 5000;

    explicit OwnConnections(std::int64_t lingerMs = kLingerMs);
    ~OwnConnections();
    OwnConnections(const OwnConnections &) = delete;
    OwnConnections &operator=(const OwnConnections &) = delete;

    void addPort(std::uint16_t port);
    void removePort(std::uint16_t port);
    bool hasPort(std::uint16_t port) const;

    // Host names in lower case; counted, so that two fetches from one host
    // may end in any order.
    void addHost(std::string_view host);
    void removeHost(std::string_view host);
    bool hasHost(std::string_view host) const;

private:
    struct Ports {
        std::array<std::atomic<std::uint16_t>, 65536> open{};
        // When each port was last removed (steady milliseconds), 0 for never.
        std::array<std::atomic<std::int64_t>, 65536> releasedAt{};
    };
    struct Held {
        int count = 0;
        std::int64_t releasedAt = 0;
    };

    std::int64_t lingerMs_;
    std::unique_ptr<Ports> ports_; // 640 KiB: kept off the stack
    mutable std::mutex hostsMutex_;
    std::map<std::string, Held, std::less<>> hosts_;
};

// Holds a host in the own list for its lifetime.
class OwnHostHold {
public:
    OwnHostHold(OwnConnections &own, std::string host) : own_(own), host_(std::move(host)) { own_.addHost(host_); }
    ~OwnHostHold() { own_.removeHost(host_); }
    OwnHostHold(const OwnHostHold &) = delete;
    OwnHostHold &operator=(const OwnHostHold &) = delete;

private:
    OwnConnections &own_;
    std::string host_;
};

} // namespace config
