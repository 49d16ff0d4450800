#include "config/own_connections.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>

namespace config {

namespace {

std::array<std::atomic<std::uint16_t>, 65536> &ports()
{
    static std::array<std::atomic<std::uint16_t>, 65536> counts{};
    return counts;
}

// When each port was last removed (steady milliseconds), 0 for never.
std::array<std::atomic<std::int64_t>, 65536> &released()
{
    static std::array<std::atomic<std::int64_t>, 65536> at{};
    return at;
}

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count()
           + 1; // never 0
}

struct Held {
    int count = 0;
    std::int64_t releasedAt = 0;
};

struct Hosts {
    std::mutex mutex;
    std::map<std::string, Held, std::less<>> held;
};

Hosts &hosts()
{
    static Hosts h;
    return h;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

} // namespace

void OwnConnections::addPort(std::uint16_t port)
{
    ports()[port].fetch_add(1, std::memory_order_release);
}

void OwnConnections::removePort(std::uint16_t port)
{
    released()[port].store(nowMs(), std::memory_order_release);
    std::uint16_t now = ports()[port].load();
    while (now > 0 && !ports()[port].compare_exchange_weak(now, static_cast<std::uint16_t>(now - 1))) {
    }
}

bool OwnConnections::hasPort(std::uint16_t port)
{
    if (ports()[port].load(std::memory_order_acquire) != 0)
        return true;
    const std::int64_t releasedAt = released()[port].load(std::memory_order_acquire);
    return releasedAt != 0 && nowMs() - releasedAt < kLingerMs;
}

void OwnConnections::addHost(std::string_view host)
{
    if (host.empty())
        return;
    std::lock_guard lock(hosts().mutex);
    ++hosts().held[lower(host)].count;
}

void OwnConnections::removeHost(std::string_view host)
{
    std::lock_guard lock(hosts().mutex);
    const auto at = hosts().held.find(lower(host));
    if (at == hosts().held.end())
        return;
    at->second.count = std::max(0, at->second.count - 1);
    at->second.releasedAt = nowMs();
    // Hosts long released go, so that the list stays as small as what is open.
    for (auto it = hosts().held.begin(); it != hosts().held.end();)
        it = it->second.count == 0 && nowMs() - it->second.releasedAt >= kLingerMs ? hosts().held.erase(it)
                                                                                   : std::next(it);
}

bool OwnConnections::hasHost(std::string_view host)
{
    std::lock_guard lock(hosts().mutex);
    const auto at = hosts().held.find(lower(host));
    return at != hosts().held.end() && (at->second.count > 0 || nowMs() - at->second.releasedAt < kLingerMs);
}

} // namespace config
