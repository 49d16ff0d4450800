#include "config/deployment_config.h"

#include "config/ini_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace config {

QString DeploymentConfig::updateHostName() const
{
    return updateHost.section(':', 0, 0);
}

DeploymentConfig DeploymentConfig::builtIn()
{
    DeploymentConfig c;
    c.updateHost = "update.vexlund.com";
    c.webSiteHost = "www.vexlund.com";
    c.makerEmail = "support@vexlund.com";
    c.searchHost = "www.vexlund.com";
    c.youtubeSiteName = "youtube";
    c.youtubeSiteHost = "youtube.com"; // compared after the downloader drops "www."
    c.youtubeVideoHost = "v1.cache.googlevideo.com";
    c.rules = {
        QString(),
        "megaporn.com", // 1  registered domain
        ".googlevideo.com", // 2  video servers' domain suffix
        ".youtube", // 3  dot + first part of the site's domain
        "static.spankwire.com", // 4  full host name, used as the extra marker
        ".myspacecdn.com", // 5  content network suffix
        "movies.myspace.com", // 6  movie server
        "cbsvideo.cbs.com", // 7  station's content server
        "videos.gamespot.com", // 8  video server
        "flash.roo.com", // 9  Flash video server
        ".metacafe.com", // 10 site suffix
        "ifilm", // 11 first part of the host name ("Host: " is prefixed)
        ".video.msn.com", // 12 video catalogue suffix
        ".stream.aol.com", // 13 streaming servers' suffix
        ".vision.ameba.jp", // 14 video servers' suffix
        "flash.revver.com", // 15 Flash server
        ".mofile.com", // 16 site suffix
        "supernovatube.com", // 17 registered domain
        "veoh", // 18 site's name in lower case
        "youporn.com", // 19 registered domain
        "dmcdn.net", // 20 second video site's registered domain
        "dailymotion.com", // 21 registered domain
        "free.guba.com", // 22 free video server
        "dl.redtube.com", // 23 download server
        ".megarotic.com", // 24 site suffix
        "vp.video.google.com", // 25 video cache server ("/" is appended)
        "megavideo.com", // 26 registered domain
    };
    c.rule7Label = "CBS.COM";
    c.rule10Label = "Meta Cafe";
    c.encryptedHosts = {
        "googlevideo.com",    "youtube.com",  "youtube-nocookie.com", // the site rules hold ".youtube" too
        "vimeo.com",          "vimeocdn.com", "dailymotion.com",      "dmcdn.net",  "twitch.tv",
        "ttvnw.net",          "tiktokcdn",    "soundcloud.com",       "sndcdn.com", "bandcamp.com",
        "bcbits.com",         "bilivideo",    "rumble.com",
        "cloudflare-ech.com", // the name Encrypted Client Hello shows for sites behind this provider
    };
    return c;
}

DeploymentConfig DeploymentConfig::load(const QString &path, QString *warning)
{
    DeploymentConfig c = builtIn();
    const QFileInfo info(path);
    QFile file(path);
    // Only a regular file: a FIFO or a device would block the reader.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        if (warning)
            *warning = QStringLiteral("deployment file %1 cannot be read; using built-in defaults").arg(path);
        return c;
    }
    constexpr qint64 kLargest = 1 << 20; // a deployment file is a few kilobytes
    const std::optional<QHash<QString, QString>> values = parseIniText(file.read(kLargest));
    if (!values || !file.atEnd()) {
        if (warning)
            *warning = QStringLiteral("deployment file %1 is malformed; using built-in defaults").arg(path);
        return c;
    }
    auto read = [&values](const QString &key, QString &field) { field = values->value(key, field); };
    read("Servers/UpdateHost", c.updateHost);
    read("Servers/WebSiteHost", c.webSiteHost);
    read("Servers/MakerEmail", c.makerEmail);
    read("Servers/SearchHost", c.searchHost);
    read("Youtube/SiteName", c.youtubeSiteName);
    read("Youtube/SiteHost", c.youtubeSiteHost);
    read("Youtube/VideoHost", c.youtubeVideoHost);
    for (int n = 1; n <= 26; ++n)
        read(QStringLiteral("Sites/Rule%1").arg(n), c.rules[static_cast<std::size_t>(n)]);
    read("Sites/Rule7Label", c.rule7Label);
    read("Sites/Rule10Label", c.rule10Label);
    const auto encrypted = values->constFind("Encrypted/Hosts");
    if (encrypted != values->cend())
        c.encryptedHosts = encrypted->split(QRegularExpression("[,\\s]+"), Qt::SkipEmptyParts);
    return c;
}

QString DeploymentConfig::defaultPath()
{
    return pathAmong(qEnvironmentVariable("CLIPSNARE_DEPLOYMENT"),
                     QCoreApplication::applicationDirPath() + "/deployment.ini", CLIPSNARE_SYSTEM_DEPLOYMENT);
}

QString DeploymentConfig::pathAmong(const QString &fromEnvironment, const QString &besideExecutable,
                                    const QString &system)
{
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (QFileInfo::exists(besideExecutable) || !QFileInfo::exists(system))
        return besideExecutable;
    return system;
}

} // namespace config
