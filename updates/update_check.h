// The update check's logic, apart from the window that shows it: the update
// address, the "Checking For Update" animation and what a reply means.
#pragma once

#include "config/deployment_config.h"

#include <QString>

#include <optional>

namespace updates {

// The program's version as the update server knows it.
inline constexpr const char *kVersionTag = "v2.00B";

// ConnectionServers: the update address and the update host, filled once as
// the main window loads.
struct ConnectionServers {
    QString updateAddress;
    QString updateHost;
};

// `number` is the generator's value that makes the address unique.
ConnectionServers SetUpServers(const config::DeploymentConfig &config, float number);

// The maker's download page for this version.
QString updatePageAddress(const config::DeploymentConfig &config);

// The next caption of the animated update line; any caption that is not one
// of its three steps stays (the animation has ended).
QString nextUpdateCaption(const QString &caption);

// What the main window shows for the update server's reply. Only the fields
// that are set change.
struct UpdateReplyView {
    std::optional<QString> label9;   // the update line
    std::optional<bool> label9Visible;
    bool label9Red = false;
    std::optional<QString> label5;   // updates
    std::optional<QString> label6;   // news
    std::optional<QString> newsText; // Text2, shown over the labels
    std::optional<QString> newsWindowText; // opens the "Update News" window

    bool operator==(const UpdateReplyView &) const = default;
};

UpdateReplyView evaluateUpdateReply(const QString &body);

} // namespace updates
