#include "support/qt_printers.h"
#include "traffic/encrypted_hosts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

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

// A name counts by its registrable domain, not by a pattern anywhere in it:
// a page can make the browser reach any name it likes.
TEST(EncryptedHostFilter, LookalikeNamesDoNotCount)
{
    const traffic::EncryptedHostFilter filter(config::DeploymentConfig::builtIn());
    struct Case {
        const char *host;
        bool matches;
    };
    for (const Case &c : {
             Case{"youtube.com.phish-login-now.example", false},
             Case{"vimeo.com-cdn.evil.example", false},
             Case{"googlevideo.com.evil.example", false},
             Case{"www.youtube.evil.co.uk", false},
             Case{"www.youtube.com", true},
             Case{"youtube.com", true},
             Case{"rr3---sn-x.googlevideo.com", true},
             Case{"v16-webapp.tiktokcdn-us.com", true},
             Case{"upos-sz.bilivideo.com", true},
             Case{"www.youtube.co.uk", true},
             Case{"m.dailymotion.com", true},
             Case{"static.spankwire.com", true}, // a rule's full host name
             Case{"cdn.static.spankwire.com", true},
             Case{"static.spankwire.com.evil.example", false},
         })
        EXPECT_EQ(filter.matches(c.host), c.matches) << c.host;
}

TEST(EncryptedHostFilter, EmptyPatternsMatchNothingAndCaseDoesNotMatter)
{
    const traffic::EncryptedHostFilter filter({"", "  ", "Media.Example"}, "Update.Example");
    EXPECT_FALSE(filter.matches("www.other.test"));
    EXPECT_TRUE(filter.matches("cdn.media.example"));
    EXPECT_FALSE(filter.matches("update.example"));
}

TEST(EncryptedHostFilter, ReportsEachHostOncePerProtocolAndCounts)
{
    traffic::EncryptedHostFilter filter({"video.test"}, "update.test");
    // Every hello counts, whether or not its host is told (a decrypted
    // connection's is not).
    const auto seen = [&](const traffic::EncryptedHello &hello) {
        filter.count(hello);
        return filter.report(hello);
    };
    EXPECT_TRUE(seen(tls("a.video.test")));
    EXPECT_FALSE(seen(tls("a.video.test")));
    EXPECT_TRUE(seen({traffic::EncryptedProtocol::Quic, {"a.video.test", false}}));
    EXPECT_TRUE(seen(tls("b.video.test")));
    EXPECT_FALSE(seen(tls("www.other.test")));
    traffic::EncryptedCounts counts = filter.counts();
    EXPECT_EQ(counts.tls, 4u);
    EXPECT_EQ(counts.tlsMatched, 3u);
    EXPECT_EQ(counts.quic, 1u);
    EXPECT_EQ(counts.quicMatched, 1u);

    filter.reset();
    EXPECT_TRUE(seen(tls("a.video.test")));
    EXPECT_EQ(filter.counts().tls, 1u);
}

// A flood of forged names neither grows the memory of reported hosts nor
// mutes a real one: the least recently seen names are forgotten first.
TEST(EncryptedHostFilter, ForgedNamesCannotMuteARealHost)
{
    traffic::EncryptedHostFilter filter({"video.test", ".youtube"}, "");
    EXPECT_TRUE(filter.report(tls("www.youtube.com")));
    for (std::size_t i = 0; i < 2 * traffic::EncryptedHostFilter::kMostReported; ++i) {
        ASSERT_TRUE(filter.report(tls("h" + std::to_string(i) + ".video.test")));
        ASSERT_LE(filter.remembered(), traffic::EncryptedHostFilter::kMostReported);
    }
    EXPECT_TRUE(filter.report(tls("www.youtube.com"))) << "told again once the flood has pushed it out";
    EXPECT_FALSE(filter.report(tls("www.youtube.com")));
    // A host seen again is kept fresh: the flood after it does not push it out.
    filter.reset();
    EXPECT_TRUE(filter.report(tls("kept.video.test")));
    for (std::size_t i = 0; i < traffic::EncryptedHostFilter::kMostReported; ++i) {
        filter.report(tls("f" + std::to_string(i) + ".video.test"));
        if (i % 1000 == 0) {
            EXPECT_FALSE(filter.report(tls("kept.video.test")));
        }
    }
    EXPECT_FALSE(filter.report(tls("kept.video.test")));
}

TEST(EncryptedHostFilter, TheDeploymentListIsEditable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("deployment.ini");
    auto load = [&](const QByteArray &text) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        return config::DeploymentConfig::load(path);
    };
    EXPECT_EQ(load("[Encrypted]\nHosts=one.test, two.test  three.test,\n").encryptedHosts,
              (QStringList{"one.test", "two.test", "three.test"}));
    const config::DeploymentConfig none = load("[Encrypted]\nHosts=\n");
    EXPECT_TRUE(none.encryptedHosts.isEmpty());
    EXPECT_FALSE(traffic::EncryptedHostFilter(none).matches("player.vimeo.com"));
    EXPECT_TRUE(traffic::EncryptedHostFilter(none).matches("rr1.googlevideo.com")); // the site rules stay
    EXPECT_EQ(load("[Sites]\nRule1=x.test\n").encryptedHosts, config::DeploymentConfig::builtIn().encryptedHosts);
}

} // namespace
