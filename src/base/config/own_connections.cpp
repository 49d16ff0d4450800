/*
 * Tracks the program's own ports and hosts with open counts and release times. Ports use two fixed
 * arrays of 65536 atomics that are read without a lock. Hosts use a map guarded by hostsMutex_. An
 * entry is own while its count is above zero, or for lingerMs_ after its last removal, timed on a
 * steady clock.
 */
#include "config/own_connections.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace config {

namespace {

std::int64_t nowMs()
{
    // The +1 keeps a real time from equalling 0, which releasedAt uses for never removed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count()
           + 1; // never 0
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

} // namespace

OwnConnections::OwnConnections(std::int64_t lingerMs) : lingerMs_(lingerMs), ports_(std::make_unique<Ports>()) {}

OwnConnections::~OwnConnections() = default;

void OwnConnections::addPort(std::uint16_t port)
{
    ports_->open[port].fetch_add(1, std::memory_order_release);
}

void OwnConnections::removePort(std::uint16_t port)
{
    // The time is stored before the count drops, so a reader that sees the lowered count also sees
    // the new time.
    ports_->releasedAt[port].store(nowMs(), std::memory_order_release);
    std::uint16_t now = ports_->open[port].load();
    // The compare-exchange loop stops at zero, so an extra removal cannot wrap the count to 65535.
    while (now > 0 && !ports_->open[port].compare_exchange_weak(now, static_cast<std::uint16_t>(now - 1))) {
    }
}

bool OwnConnections::hasPort(std::uint16_t port) const
{
    if (ports_->open[port].load(std::memory_order_acquire) != 0)
        return true;
    const std::int64_t releasedAt = ports_->releasedAt[port].load(std::memory_order_acquire);
    // With a linger of 5000 and a removal at 1000, the port is still own at 5999 and no longer at
    // 6000.
    return releasedAt != 0 && nowMs() - releasedAt < lingerMs_;
}

void OwnConnections::addHost(std::string_view host)
{
    if (host.empty())
        return;
    std::lock_guard lock(hostsMutex_);
    ++hosts_[lower(host)].count;
}

void OwnConnections::removeHost(std::string_view host)
{
    std::lock_guard lock(hostsMutex_);
    const auto at = hosts_.find(lower(host));
    if (at == hosts_.end())
        return;
    at->second.count = std::max(0, at->second.count - 1);
    // Stamped before the sweep, so this host stays through it unless lingerMs_ is 0 or less.
    at->second.releasedAt = nowMs();
    // Hosts long released go, so that the list stays as small as what is open.
    for (auto it = hosts_.begin(); it != hosts_.end();)
        it = it->second.count == 0 && nowMs() - it->second.releasedAt >= lingerMs_ ? hosts_.erase(it) : std::next(it);
}

bool OwnConnections::hasHost(std::string_view host) const
{
    std::lock_guard lock(hostsMutex_);
    const auto at = hosts_.find(lower(host));
    // A host kept at count 0 is own only within the linger; a swept host is never own.
    return at != hosts_.end() && (at->second.count > 0 || nowMs() - at->second.releasedAt < lingerMs_);
}

} // namespace config
