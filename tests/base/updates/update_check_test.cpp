/*
 * Checks the update check in two parts. First come its plain functions: the addresses built from
 * the deployment config and a random number, the caption animation while waiting, how a reply body
 * becomes an UpdateResult, and the news box text. Then UpdateChecker reads from a scripted server
 * that never finishes its reply. The checker's time limit is a static setting, which the last test
 * lowers and then puts back.
 */
#include "numbers/pseudo_random.h"
#include "support/qt_printers.h"
#include "support/scripted_server.h"
#include "updates/update_check.h"
#include "updates/update_checker.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

// The header marker that the reply parser removes; only this version tag counts, as the v1.00 case
// shows.
const QString kMarker = "[header][v2.00B][news][/header]";
const QString kRule = "================";

TEST(UpdateCheck, AddressesCarryTheVersionTagAndTheFirstNumber)
{
    config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    config.updateHost = "upd.example:8080";
    config.webSiteHost = "www.maker.example";
    numbers::PseudoRandom fresh;
    // A fresh PseudoRandom's first number is fixed, so the whole address can be compared; the
    // number follows vv= right after the version tag.
    const updates::ConnectionServers servers = updates::SetUpServers(config, fresh.next());
    EXPECT_EQ(servers.updateAddress, "http://upd.example:8080/updates.php?ver=v2.00Bvv=0.7055475");
    // The host name without its port.
    EXPECT_EQ(config.updateHostName(), "upd.example");
    EXPECT_EQ(updates::updatePageAddress(config), "http://www.maker.example/download.php?vm=v2.00B");
}

TEST(UpdateCheck, AnimationCyclesUntilTheResultIsWritten)
{
    // One to three arrows cycle; any other caption, such as a written result, stays as it is.
    EXPECT_EQ(updates::nextUpdateCaption("Checking For Update >"), "Checking For Update >>");
    EXPECT_EQ(updates::nextUpdateCaption("Checking For Update >>"), "Checking For Update >>>");
    EXPECT_EQ(updates::nextUpdateCaption("Checking For Update >>>"), "Checking For Update >");
    EXPECT_EQ(updates::nextUpdateCaption("Connection Error..."), "Connection Error...");
}

TEST(UpdateCheck, Replies)
{
    using Reply = updates::UpdateResult::Reply;
    using News = updates::UpdateResult::News;
    // In the expected readings, exactly NO means nothing new and an empty body means unreachable.
    // A body containing Not Found sets the second field. Markers are cut out, so the text around
    // them becomes the news, flagged when it carries the new update tag.
    const updates::UpdateResult no{Reply::NothingNew, false, std::nullopt};
    const updates::UpdateResult empty{Reply::Unreachable, false, std::nullopt};
    const updates::UpdateResult noMarker{Reply::Answered, false, std::nullopt};
    const updates::UpdateResult notFound{Reply::Answered, true, std::nullopt};
    const updates::UpdateResult news{Reply::Answered, false, News{"Hello", false}};
    const updates::UpdateResult update{Reply::Answered, false, News{"[new update available] 2.10 is out", true}};
    const updates::UpdateResult twice{Reply::Answered, false, News{"ab", false}};
    const updates::UpdateResult notFoundWithNews{Reply::Answered, true, News{"<h1>Not Found</h1>", false}};

    const std::pair<QString, updates::UpdateResult> cases[] = {
        {"NO", no},
        {"NO ", noMarker},
        {"", empty},
        {"<html>oops</html>", noMarker},
        {"<h1>404 Not Found</h1>", notFound},
        {kMarker + "Hello", news},
        {kMarker + "[new update available] 2.10 is out", update},
        {"a" + kMarker + "b" + kMarker, twice},
        {"[header][v1.00][news][/header]Old", noMarker},
        {kMarker + "<h1>Not Found</h1>", notFoundWithNews},
    };
    for (const auto &[body, result] : cases)
        EXPECT_EQ(updates::evaluateUpdateReply(body), result) << body.toStdString();
}

TEST(UpdateCheck, NewsBoxTitles)
{
    // The News flag picks the title. A rule of 16 equals signs sits between title and text, all
    // joined by CR LF.
    EXPECT_EQ(updates::newsBoxText({"Hello", false}), "News And Updates\r\n" + kRule + "\r\nHello");
    EXPECT_EQ(updates::newsBoxText({"[new update available] 2.10 is out", true}),
              "New Update Available\r\n" + kRule + "\r\n[new update available] 2.10 is out");
}

} // namespace

namespace {

// A reply that trickles a byte a second never completes: the check ends at
// its time limit and says so.
TEST(UpdateChecker, ASlowReplyEndsAtTheTimeLimit)
{
    // Thirty bytes one second apart take about thirty seconds, far past the 1500 ms limit set
    // below.
    testsupport::Script trickle = {testsupport::Step::send("HTTP/1.0 200 OK\r\n\r\n")};
    for (int i = 0; i < 30; ++i) {
        trickle.push_back(testsupport::Step::send("x"));
        trickle.push_back(testsupport::Step::pause(1000));
    }
    testsupport::ScriptedServer server({trickle});
    updates::UpdateChecker::timeLimitMs = 1500;
    updates::UpdateChecker checker;
    QSignalSpy finished(&checker, &updates::UpdateChecker::finished);
    checker.start(QString::fromLatin1(server.url("/updates.php")));
    // Spins the event loop for up to five seconds until finished has been emitted once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 5000));
    ASSERT_TRUE(checker.result());
    EXPECT_EQ(checker.result()->reply, updates::UpdateResult::Reply::TimedOut);
    updates::UpdateChecker::timeLimitMs = 30000;
}

} // namespace
