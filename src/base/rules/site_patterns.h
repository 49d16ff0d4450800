// The site rules' host patterns and labels as the deployment configuration
// gives them.
#pragma once

#include "config/deployment_config.h"
#include "rules/site_rules.h"

namespace rules {

SitePatterns sitePatternsFrom(const config::DeploymentConfig &config);

} // namespace rules
