// The update check's logic, apart from the window that shows it: the update
// address, the "Checking For Update" animation and what a reply means.
#pragma once

#include "config/deployment_config.h"

#include <QString>

#include <optional>

namespace updates {

// The program's version as the update server knows it.
inline constexpr const char *kVersionTag = "v2.00B";

// ConnectionServers: the update address, filled once as the main window
// loads. (The update host itself is the deployment's: config.updateHostName().)
struct ConnectionServers {
    QString updateAddress;
};

// `number` is the generator's value that makes the address unique.
ConnectionServers SetUpServers(const config::DeploymentConfig &config, float number);

// The maker's download page for this version.
QString updatePageAddress(const config::DeploymentConfig &config);

// The next caption of the animated update line; any caption that is not one
// of its three steps stays (the animation has ended).
QString nextUpdateCaption(const QString &caption);

// What the update server's reply says.
struct UpdateResult {
    enum class Reply {
        NothingNew, // "NO": no news and no update for this version
        Unreachable, // nothing came back: the request did not get through
        TimedOut, // the reply did not complete within the time limit
        Answered, // any other reply
    };
    // A text for this version.
    struct News {
        QString text; // the reply with every marker of this version removed
        bool newVersion = false; // it announces a new version
        bool operator==(const News &) const = default;
    };

    Reply reply = Reply::Unreachable;
    // The reply holds "Not Found": the service does not answer properly, and
    // the user is told to update by hand.
    bool manualUpdateNeeded = false;
    std::optional<News> news;

    bool operator==(const UpdateResult &) const = default;
};

UpdateResult evaluateUpdateReply(const QString &body);

// The news as the news box shows it: its title ("New Update Available" or
// "News And Updates"), a rule, and the text.
QString newsBoxText(const UpdateResult::News &news);

} // namespace updates
