#include "cli/commands.h"

#include "cli/terminal.h"
#include "config/deployment_config.h"

#include <QFileInfo>

namespace cli {

std::optional<config::DeploymentConfig> loadDeployment(const QString &path)
{
    QString warning;
    if (path.isEmpty()) {
        config::DeploymentConfig config =
            config::DeploymentConfig::load(config::DeploymentConfig::defaultPath(), &warning);
        if (!warning.isEmpty())
            say("warning: " + warning);
        return config;
    }
    // Asked for by name: a file that is not there or cannot be read is no
    // reason to go on with other hosts.
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        say(QStringLiteral("cannot read the deployment file %1: %2")
                .arg(path, info.exists() ? QStringLiteral("not a readable file") : QStringLiteral("no such file")));
        return std::nullopt;
    }
    config::DeploymentConfig config = config::DeploymentConfig::load(path, &warning);
    if (!warning.isEmpty()) {
        say(warning);
        return std::nullopt;
    }
    return config;
}

} // namespace cli
