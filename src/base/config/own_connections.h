// The program's own connections that no header can mark: inside TLS the
// own-traffic line cannot be seen, and the browser's key log has no
// secrets for them. Whoever opens one says so here for as long as it is
// open (the local port of an own socket, the host a player or a probe is
// fetching from), and the monitor leaves those connections alone: no offer,
// no notice. The monitor reads frames a moment after they pass, so a port or
// host stays own for kLingerMs after it is removed. Any thread; a port is
// looked up without a lock, since the monitor asks for every frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace config {

class OwnConnections {
public:
    static constexpr std::int64_t kLingerMs = 5000;

    static void addPort(std::uint16_t port);
    static void removePort(std::uint16_t port);
    static bool hasPort(std::uint16_t port);

    // Host names in lower case; counted, so that two fetches from one host
    // may end in any order.
    static void addHost(std::string_view host);
    static void removeHost(std::string_view host);
    static bool hasHost(std::string_view host);
};

// Holds a host in the own list for its lifetime.
class OwnHostHold {
public:
    explicit OwnHostHold(std::string host) : host_(std::move(host)) { OwnConnections::addHost(host_); }
    ~OwnHostHold() { OwnConnections::removeHost(host_); }
    OwnHostHold(const OwnHostHold &) = delete;
    OwnHostHold &operator=(const OwnHostHold &) = delete;

private:
    std::string host_;
};

} // namespace config
