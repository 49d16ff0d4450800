/*
 * Builds the update and download addresses and turns the update server's reply into the labels and
 * news text the main window shows.
 */
#include "updates/update_check.h"

#include "numbers/number_text.h"

namespace updates {

namespace {

const QString kRule = QStringLiteral("================");

QString marker()
{
    return QStringLiteral("[header][%1][news][/header]").arg(QLatin1String(kVersionTag));
}

} // namespace

ConnectionServers SetUpServers(const config::DeploymentConfig &config, float number)
{
    ConnectionServers servers;
    servers.updateHost = config.updateHostName();
    servers.updateAddress = "http://" + config.updateHost + "/updates.php?ver=" + QLatin1String(kVersionTag)
                            + "vv=" + numbers::singleText(number);
    return servers;
}

QString updatePageAddress(const config::DeploymentConfig &config)
{
    return "http://" + config.webSiteHost + "/download.php?vm=" + QLatin1String(kVersionTag);
}

QString nextUpdateCaption(const QString &caption)
{
    // Each step leads to the next, and the third leads back to the first, so ">>>" becomes ">".
    static const QString steps[] = {"Checking For Update >", "Checking For Update >>", "Checking For Update >>>"};
    for (int i = 0; i < 3; ++i)
        if (caption == steps[i])
            return steps[(i + 1) % 3];
    return caption;
}

UpdateReplyView evaluateUpdateReply(const QString &body)
{
    UpdateReplyView view;
    // A plain NO fills the news, versions and update lines and stops there.
    if (body == "NO") {
        view.label6 = QStringLiteral("No Latest News Available...");
        view.label5 = QStringLiteral("No Latest Versions Yet...");
        view.label9 = QStringLiteral("No New Updates Available...");
        return view;
    }
    if (body.isEmpty())
        view.label9 = QStringLiteral("Connection Error...");
    else
        view.label9Visible = false;
    // Tested after the empty check so that it overrides the hidden update line. A body of just Not
    // Found ends visible and red, asks for a manual update, then returns because it lacks the
    // marker.
    if (body.contains("Not Found")) {
        view.label9Visible = true;
        view.label9Red = true;
        view.label9 = QStringLiteral("Please Update Manually...");
    }
    if (!body.contains(marker()))
        return view;
    // Only the version's header marker is removed; the rest of the body becomes the news under a
    // title and a rule.
    QString text = body;
    text.remove(marker());
    const bool newUpdate = body.contains("[new update available]");
    const QString title = newUpdate ? QStringLiteral("New Update Available") : QStringLiteral("News And Updates");
    view.newsText = title + "\r\n" + kRule + "\r\n" + text;
    if (newUpdate)
        view.newsWindowText = "New Update Available\r\n" + kRule + "\r\n" + text;
    return view;
}

} // namespace updates
