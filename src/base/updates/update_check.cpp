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
    static const QString steps[] = {"Checking For Update >", "Checking For Update >>", "Checking For Update >>>"};
    for (int i = 0; i < 3; ++i)
        if (caption == steps[i])
            return steps[(i + 1) % 3];
    return caption;
}

UpdateResult evaluateUpdateReply(const QString &body)
{
    UpdateResult result;
    if (body == "NO") {
        result.reply = UpdateResult::Reply::NothingNew;
        return result;
    }
    result.reply = body.isEmpty() ? UpdateResult::Reply::Unreachable : UpdateResult::Reply::Answered;
    result.manualUpdateNeeded = body.contains("Not Found");
    if (!body.contains(marker()))
        return result;
    QString text = body;
    text.remove(marker());
    result.news = UpdateResult::News{text, body.contains("[new update available]")};
    return result;
}

QString newsBoxText(const UpdateResult::News &news)
{
    const QString title = news.newVersion ? QStringLiteral("New Update Available") : QStringLiteral("News And Updates");
    return title + "\r\n" + kRule + "\r\n" + news.text;
}

} // namespace updates
