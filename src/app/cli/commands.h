// The commands of clipsnare-cli, callable in process (a QCoreApplication must
// exist). Each returns the process exit status.
#pragma once

#include <QStringList>

namespace config {
struct DeploymentConfig;
}

namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Prints "clipsnare-cli COMMAND: WHY" and the command's usage; returns kExitUsage.
int usageError(const char *command, const char *usage, const QString &why);

// The deployment configuration from `path` (empty: the default place); a
// file that is missing or malformed gives the built-in values and a warning.
config::DeploymentConfig loadDeployment(const QString &path);

// The whole command line without the program name: COMMAND [OPTIONS].
int run(QStringList arguments);

int adapters(const QStringList &arguments);
int scan(const QStringList &arguments);
int fetch(const QStringList &arguments);

} // namespace cli
