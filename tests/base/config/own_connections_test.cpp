// The list of the program's own connections: counted ports and hosts, a
// linger after each goes, and no state shared between two lists.
#include "config/own_connections.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using config::OwnConnections;

// This is the linger given to each list. waitPastLinger sleeps 30 ms past it so the expiry has
// surely passed.
constexpr std::int64_t kShortLingerMs = 50;

void waitPastLinger()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(kShortLingerMs + 30));
}

TEST(OwnConnections, PortsAreCountedAndLingerAfterTheLastGoes)
{
    OwnConnections own(kShortLingerMs);
    EXPECT_FALSE(own.hasPort(40000)) << "never added";
    // Two adds make two holders, so the first removal must leave the port in place.
    own.addPort(40000);
    own.addPort(40000);
    EXPECT_TRUE(own.hasPort(40000));
    EXPECT_FALSE(own.hasPort(40001)) << "only the port added";
    own.removePort(40000);
    EXPECT_TRUE(own.hasPort(40000)) << "a second holder still has it";
    own.removePort(40000);
    // After the last removal the port still counts until the linger ends.
    EXPECT_TRUE(own.hasPort(40000)) << "the monitor reads frames a moment late";
    waitPastLinger();
    EXPECT_FALSE(own.hasPort(40000));
    own.removePort(40000); // one removal too many must not wrap the count
    waitPastLinger();
    EXPECT_FALSE(own.hasPort(40000));
    // One add after the extra removal is enough to report the port again at once.
    own.addPort(40000);
    EXPECT_TRUE(own.hasPort(40000));
}

TEST(OwnConnections, TheEdgePortsAreOrdinaryPorts)
{
    OwnConnections own(kShortLingerMs);
    // Ports 0 and 65535 are the ends of the 16-bit range, and both must be held like any other.
    for (const std::uint16_t port : {std::uint16_t{0}, std::uint16_t{65535}}) {
        own.addPort(port);
        EXPECT_TRUE(own.hasPort(port)) << port;
    }
}

TEST(OwnConnections, HostsAreCountedWithoutRegardToCase)
{
    struct Case {
        const char *added;
        const char *asked;
        bool own;
    };
    // The match ignores case but is otherwise exact: neither a parent domain nor a subdomain
    // counts. An empty host is never reported, even after it is added.
    const Case cases[] = {
        {.added = "media.example", .asked = "media.example", .own = true},
        {.added = "Media.EXAMPLE", .asked = "media.example", .own = true},
        {.added = "media.example", .asked = "MEDIA.example", .own = true},
        {.added = "media.example", .asked = "example", .own = false},
        {.added = "media.example", .asked = "cdn.media.example", .own = false},
        {.added = "", .asked = "", .own = false},
    };
    for (const Case &c : cases) {
        OwnConnections own(kShortLingerMs);
        own.addHost(c.added);
        EXPECT_EQ(own.hasHost(c.asked), c.own) << c.added << " asked as " << c.asked;
    }
}

TEST(OwnConnections, AHostLingersOnlyAfterItsLastHolderGoes)
{
    OwnConnections own(kShortLingerMs);
    {
        // A hold counts its host for as long as it lives. The second hold names the same host in
        // other case, so its end leaves one holder and no linger starts.
        config::OwnHostHold first(own, "media.example");
        {
            config::OwnHostHold second(own, "MEDIA.example");
        }
        waitPastLinger();
        EXPECT_TRUE(own.hasHost("media.example")) << "the first holder still fetches";
    }
    EXPECT_TRUE(own.hasHost("media.example")) << "lingers";
    waitPastLinger();
    EXPECT_FALSE(own.hasHost("media.example"));
    // Removing a host that was never added must not leave an entry behind.
    own.removeHost("never.added"); // nothing to take away
    EXPECT_FALSE(own.hasHost("never.added"));
}

TEST(OwnConnections, TwoListsShareNothing)
{
    // Both lists use the default linger. Whatever one is given must not show in the other.
    OwnConnections program, other;
    program.addPort(41000);
    program.addHost("media.example");
    EXPECT_FALSE(other.hasPort(41000));
    EXPECT_FALSE(other.hasHost("media.example"));
}

} // namespace
