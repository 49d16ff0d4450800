/*
 * Checks the update check's pure functions: the addresses built from the deployment configuration
 * and one pseudo-random number, the three-step caption animation, and evaluateUpdateReply, which
 * maps a reply body to the label texts, colours, visibility and news text of the view.
 */
#include "numbers/pseudo_random.h"
#include "updates/update_check.h"

#include <gtest/gtest.h>

namespace {

// Only this exact header counts: a reply with another version tag inside the same form is treated
// like an unknown body.
const QString kMarker = "[header][v2.00B][news][/header]";
const QString kRule = "================";

TEST(UpdateCheck, AddressesCarryTheVersionTagAndTheFirstNumber)
{
    config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    config.updateHost = "upd.example:8080";
    config.webSiteHost = "www.maker.example";
    numbers::PseudoRandom fresh;
    // The first value of a freshly constructed generator goes after vv= and the version tag. The
    // port stays in the address, while updateHost drops ":8080".
    const updates::ConnectionServers servers = updates::SetUpServers(config, fresh.next());
    EXPECT_EQ(servers.updateAddress, "http://upd.example:8080/updates.php?ver=v2.00Bvv=0.7055475");
    EXPECT_EQ(servers.updateHost, "upd.example");
    EXPECT_EQ(updates::updatePageAddress(config), "http://www.maker.example/download.php?vm=v2.00B");
}

TEST(UpdateCheck, AnimationCyclesUntilTheResultIsWritten)
{
    // The arrows cycle 1, 2, 3, 1; any other caption, such as a written result, is returned
    // unchanged.
    EXPECT_EQ(updates::nextUpdateCaption("Checking For Update >"), "Checking For Update >>");
    EXPECT_EQ(updates::nextUpdateCaption("Checking For Update >>"), "Checking For Update >>>");
    EXPECT_EQ(updates::nextUpdateCaption("Checking For Update >>>"), "Checking For Update >");
    EXPECT_EQ(updates::nextUpdateCaption("Connection Error..."), "Connection Error...");
}

TEST(UpdateCheck, Replies)
{
    // Each view starts from default fields and sets only where its case differs.
    updates::UpdateReplyView no;
    no.label6 = "No Latest News Available...";
    no.label5 = "No Latest Versions Yet...";
    no.label9 = "No New Updates Available...";

    updates::UpdateReplyView empty;
    empty.label9 = "Connection Error...";

    updates::UpdateReplyView noMarker;
    noMarker.label9Visible = false;

    updates::UpdateReplyView notFound;
    notFound.label9Visible = true;
    notFound.label9Red = true;
    notFound.label9 = "Please Update Manually...";

    // Marker replies hide label9 and put a heading, a rule line and the text after the marker into
    // newsText.
    updates::UpdateReplyView news = noMarker;
    news.newsText = "News And Updates\r\n" + kRule + "\r\nHello";

    updates::UpdateReplyView update = noMarker;
    update.newsText = "New Update Available\r\n" + kRule + "\r\n[new update available] 2.10 is out";
    // Only a reply announcing an update also fills the news window's text.
    update.newsWindowText = update.newsText;

    // Both markers are removed and the surrounding text is kept, so "a", marker, "b", marker gives
    // "ab".
    updates::UpdateReplyView twice = noMarker;
    twice.newsText = "News And Updates\r\n" + kRule + "\r\nab";

    updates::UpdateReplyView notFoundWithNews = notFound;
    notFoundWithNews.newsText = "News And Updates\r\n" + kRule + "\r\n<h1>Not Found</h1>";

    // "NO" sets all three no-news texts, but "NO " with a trailing space falls back to the
    // unknown-reply view. An empty body means a connection error. A Not Found page shows the red
    // manual-update label, and with a marker it also carries the page as news.
    const std::pair<QString, updates::UpdateReplyView> cases[] = {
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
    // The whole view is compared at once, and the body is printed to name the failing case.
    for (const auto &[body, view] : cases)
        EXPECT_EQ(updates::evaluateUpdateReply(body), view) << body.toStdString();
}

} // namespace
