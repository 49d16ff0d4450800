/*
 * Checks EncryptedHostFilter. It tests which names match under the built-in deployment
 * configuration or explicit pattern lists, how report answers once per name and protocol while
 * counting every hello, and how the reported set is capped. It also tests how the deployment
 * file's Encrypted Hosts list is parsed and when the built-in list is kept.
 */
#include "support/qt_printers.h"
#include "traffic/encrypted_hosts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// A TLS hello for one name, with the second field of its host part false as in every hello here.
traffic::EncryptedHello tls(const std::string &name)
{
    return {traffic::EncryptedProtocol::Tls, {name, false}};
}

TEST(EncryptedHostFilter, MatchesSiteRulesAndTheVideoHostList)
{
    const traffic::EncryptedHostFilter filter(config::DeploymentConfig::builtIn());
    struct Case {
        const char *host;
        bool matches;
    };
    // Built-in hosts match either through a site rule's pattern or through the video host list.
    // The configured update host and the empty name never match.
    for (const Case &c : {
             Case{"rr3---sn-4g5e6nze.googlevideo.com", true}, // a site rule's pattern
             Case{"www.youtube.com", true}, // ".youtube"
             Case{"player.vimeo.com", true}, // the list
             Case{"v16-webapp.tiktokcdn-us.com", true},
             Case{"cloudflare-ech.com", true},
             Case{"www.example.com", false},
             Case{"update.vexlund.com", false}, // the own update host
             Case{"", false},
         })
        EXPECT_EQ(filter.matches(c.host), c.matches) << c.host;
}

TEST(EncryptedHostFilter, EmptyPatternsMatchNothingAndCaseDoesNotMatter)
{
    // Empty and blank patterns are dropped rather than matching every host, and cdn.media.example
    // matches the pattern written as Media.Example.
    const traffic::EncryptedHostFilter filter({"", "  ", "Media.Example"}, "Update.Example");
    EXPECT_FALSE(filter.matches("www.other.test"));
    EXPECT_TRUE(filter.matches("cdn.media.example"));
    EXPECT_FALSE(filter.matches("update.example"));
}

TEST(EncryptedHostFilter, ReportsEachHostOncePerProtocolAndCounts)
{
    traffic::EncryptedHostFilter filter({"video.test"}, "update.test");
    // Only a name's first report per protocol returns true; every matching hello is still counted.
    EXPECT_TRUE(filter.report(tls("a.video.test")));
    EXPECT_FALSE(filter.report(tls("a.video.test")));
    // The QUIC hello for the same name is new, so the reported names are kept per protocol.
    EXPECT_TRUE(filter.report({traffic::EncryptedProtocol::Quic, {"a.video.test", false}}));
    EXPECT_TRUE(filter.report(tls("b.video.test")));
    EXPECT_FALSE(filter.report(tls("www.other.test")));
    traffic::EncryptedCounts counts = filter.counts();
    // Four TLS hellos in all, three of them matching: a.video.test twice and b.video.test once.
    EXPECT_EQ(counts.tls, 4u);
    EXPECT_EQ(counts.tlsMatched, 3u);
    EXPECT_EQ(counts.quic, 1u);
    EXPECT_EQ(counts.quicMatched, 1u);

    // reset clears both the reported names and the counts.
    filter.reset();
    EXPECT_TRUE(filter.report(tls("a.video.test")));
    EXPECT_EQ(filter.counts().tls, 1u);
}

TEST(EncryptedHostFilter, InventedNamesCannotGrowTheReportedSet)
{
    traffic::EncryptedHostFilter filter({"video.test"}, "");
    // Fills the reported set with kMostReported distinct matching names.
    for (std::size_t i = 0; i < traffic::EncryptedHostFilter::kMostReported; ++i)
        ASSERT_TRUE(filter.report(tls("h" + std::to_string(i) + ".video.test")));
    // A full set rejects further new names, yet each one is still counted as matched, so
    // tlsMatched ends at kMostReported + 1.
    EXPECT_FALSE(filter.report(tls("one-more.video.test")));
    EXPECT_EQ(filter.counts().tlsMatched, traffic::EncryptedHostFilter::kMostReported + 1);
}

TEST(EncryptedHostFilter, TheDeploymentListIsEditable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("deployment.ini");
    // Writes the text to the file and parses it; EXPECT rather than ASSERT keeps a failed open
    // from ending the test early.
    auto load = [&](const QByteArray &text) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        return config::DeploymentConfig::load(path);
    };
    // Commas and runs of spaces both separate names, and a trailing comma adds no empty entry.
    EXPECT_EQ(load("[Encrypted]\nHosts=one.test, two.test  three.test,\n").encryptedHosts,
              (QStringList{"one.test", "two.test", "three.test"}));
    const config::DeploymentConfig none = load("[Encrypted]\nHosts=\n");
    EXPECT_TRUE(none.encryptedHosts.isEmpty());
    // An empty list removes only the list's hosts; site rule patterns still match.
    EXPECT_FALSE(traffic::EncryptedHostFilter(none).matches("player.vimeo.com"));
    EXPECT_TRUE(traffic::EncryptedHostFilter(none).matches("rr1.googlevideo.com")); // the site rules stay
    // A file with no Encrypted section keeps the built-in list.
    EXPECT_EQ(load("[Sites]\nRule1=x.test\n").encryptedHosts, config::DeploymentConfig::builtIn().encryptedHosts);
}

} // namespace
