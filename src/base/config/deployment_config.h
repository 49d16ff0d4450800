// Hosts and site host patterns: values of the deployment, not of the code.
// All programs read one INI file: $CLIPSNARE_DEPLOYMENT, or deployment.ini
// beside the executable. Keys that are absent keep their built-in defaults;
// an empty value switches off what uses it. A list is one value, its items
// parted by commas or blanks.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace config {

struct DeploymentConfig {
    QString updateHost; // host[:port]
    QString webSiteHost; // host[:port]
    QString makerEmail;
    QString searchHost; // host[:port]

    QString youtubeSiteName;
    QString youtubeSiteHost;
    QString youtubeVideoHost;

    std::array<QString, 27> rules; // rules[1] .. rules[26]; rules[0] unused
    QString rule7Label;
    QString rule10Label;

    // Host name patterns of video and audio hosts whose encrypted connections
    // the user is told about, besides the site rules' patterns.
    QStringList encryptedHosts;

    bool operator==(const DeploymentConfig &) const = default;

    // The update host without its port: what the own-traffic screen looks for.
    QString updateHostName() const;

    static DeploymentConfig builtIn();

    // Reads `path` over the built-in defaults. A file that is missing or
    // cannot be parsed leaves the defaults and says why in `warning`.
    static DeploymentConfig load(const QString &path, QString *warning = nullptr);

    // $CLIPSNARE_DEPLOYMENT, or deployment.ini beside the running executable,
    // or the system's (/etc/clipsnare/deployment.ini, where the package puts
    // it), in that order.
    static QString defaultPath();
    // The same choice among given places: the first that is set or exists;
    // beside the executable when none does (a missing file is then named).
    static QString pathAmong(const QString &fromEnvironment, const QString &besideExecutable, const QString &system);
};

} // namespace config
