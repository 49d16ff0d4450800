// The deployment configuration of a window program, read once as it starts.
#pragma once

#include "config/deployment_config.h"

namespace desktop {

// From the usual place. A file that is missing or malformed is said once, in
// a message box titled with the program's name, and the built-in values are
// used.
config::DeploymentConfig loadDeploymentConfig(const QString &program);

} // namespace desktop
