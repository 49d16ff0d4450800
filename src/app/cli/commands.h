// The commands of clipsnare-cli, callable in process (a QCoreApplication must
// exist). Each returns the process exit status (see exit_status.h).
#pragma once

#include "cli/exit_status.h"

#include <QStringList>

#include <optional>

namespace config {
struct DeploymentConfig;
}

namespace cli {

// The version every program of the package states.
inline constexpr const char *kVersion = CLIPSNARE_VERSION;

// The deployment configuration: from `path` when one is given (a file that
// cannot be read or parsed is an error, said, and nothing is returned);
// otherwise from the default place, where a broken file leaves the built-in
// values with a warning.
std::optional<config::DeploymentConfig> loadDeployment(const QString &path);

// The whole command line without the program name: [OPTIONS] COMMAND [...].
int run(QStringList arguments);

int adapters(const QStringList &arguments);
int scan(const QStringList &arguments);
int fetch(const QStringList &arguments);

} // namespace cli
