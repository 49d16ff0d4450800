/*
 * Checks how far a captured request header may travel. reachOf sorts header names into three
 * reaches. maySend decides, for a reach, whether a value captured for one URL may go to another.
 * registrableDomain gives the site that the Site reach compares. The tables show Site matching on
 * registrable domain, letting the port differ and refusing an https-to-http step; Origin needing
 * scheme, host and port alike; and AnyHost passing every pair. Names and hosts compare without
 * regard to case.
 */
#include "downloads/field_reach.h"

#include <gtest/gtest.h>

namespace {

using downloads::FieldReach;

TEST(FieldReach, ByName)
{
    // Names match in any case: "authorization" in lower case still gets Origin. Cookie is the only
    // name here that gets Site.
    EXPECT_EQ(downloads::reachOf("Cookie"), FieldReach::Site);
    EXPECT_EQ(downloads::reachOf("authorization"), FieldReach::Origin);
    EXPECT_EQ(downloads::reachOf("X-Auth-Token"), FieldReach::Origin);
    EXPECT_EQ(downloads::reachOf("x-api-key"), FieldReach::Origin);
    EXPECT_EQ(downloads::reachOf("X-Playback-Session-Id"), FieldReach::Origin);
    // Referer, User-Agent and Origin all get AnyHost.
    EXPECT_EQ(downloads::reachOf("Referer"), FieldReach::AnyHost);
    EXPECT_EQ(downloads::reachOf("User-Agent"), FieldReach::AnyHost);
    EXPECT_EQ(downloads::reachOf("Origin"), FieldReach::AnyHost);
}

// Where a cookie and an authorization captured with one request may go,
// for the hosts variant playlists, keys, segments and redirects name.
TEST(FieldReach, AsABrowserSendsThem)
{
    struct Case {
        const char *capturedFor, *target;
        bool cookie, authorization;
    };
    // Going from https to http on the same host refuses both headers. Going from http to https
    // keeps the cookie but not the authorization, because Origin counts the scheme in its match.
    const Case cases[] = {
        {"https://www.example.com/m.m3u8", "https://www.example.com/s/1.ts", true, true},
        {"https://www.example.com/m.m3u8", "https://cdn.example.com/s/1.ts", true, false},
        {"https://www.example.com/m.m3u8", "https://example.com:8443/k", true, false},
        {"https://www.example.com/m.m3u8", "https://attacker.test/k", false, false},
        {"https://www.example.com/m.m3u8", "https://example.com.attacker.test/k", false, false},
        {"https://www.example.com/m.m3u8", "http://www.example.com/s/1.ts", false, false},
        {"http://www.example.com/m.m3u8", "https://www.example.com/s/1.ts", true, false},
        // Under a public suffix each name is a site of its own.
        {"https://a.example.co.uk/m.mpd", "https://b.example.co.uk/s", true, false},
        {"https://alice.github.io/m.mpd", "https://mallory.github.io/s", false, false},
        {"https://a.co.uk/m.mpd", "https://b.co.uk/s", false, false},
        // An address or a name without a dot matches only itself.
        {"http://127.0.0.1:8080/m.m3u8", "http://127.0.0.1:8080/s.ts", true, true},
        {"http://127.0.0.1:8080/m.m3u8", "http://127.0.0.1:9090/s.ts", true, false},
        {"http://127.0.0.1/m.m3u8", "http://127.0.0.2/s.ts", false, false},
        {"http://localhost/m.m3u8", "http://127.0.0.1/s.ts", false, false},
        {"http://[::1]/m.m3u8", "http://[::1]/s.ts", true, true},
        {"HTTPS://WWW.Example.COM/m", "https://www.example.com/s", true, true},
    };
    for (const Case &c : cases) {
        const QUrl from(QString::fromLatin1(c.capturedFor)), to(QString::fromLatin1(c.target));
        EXPECT_EQ(downloads::maySend(FieldReach::Site, from, to), c.cookie) << c.capturedFor << " -> " << c.target;
        EXPECT_EQ(downloads::maySend(FieldReach::Origin, from, to), c.authorization)
            << c.capturedFor << " -> " << c.target;
        // AnyHost is asserted on every row, including those where both other reaches refuse.
        EXPECT_TRUE(downloads::maySend(FieldReach::AnyHost, from, to));
    }
}

TEST(FieldReach, RegistrableDomains)
{
    // An expected empty result marks a host with no registrable domain: a public suffix itself, an
    // IP address or a dotless name. For such hosts the Site rows above match only the same host.
    const std::pair<const char *, const char *> cases[] = {
        {"cdn.example.com", "example.com"},
        {"example.com", "example.com"},
        {"a.b.example.co.uk", "example.co.uk"},
        {"alice.github.io", "alice.github.io"},
        {"co.uk", ""},
        {"127.0.0.1", ""},
        {"::1", ""},
        {"localhost", ""},
        {"WWW.Example.COM", "example.com"},
    };
    for (const auto &[host, domain] : cases)
        EXPECT_EQ(downloads::registrableDomain(QString::fromLatin1(host)), QString::fromLatin1(domain)) << host;
}

} // namespace
