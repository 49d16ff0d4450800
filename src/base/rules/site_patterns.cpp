/*
 * Copies patterns 1 to 26 as Latin-1 bytes, leaving index 0 empty, and copies the two configured
 * labels as UTF-8.
 */
#include "rules/site_patterns.h"

namespace rules {

SitePatterns sitePatternsFrom(const config::DeploymentConfig &config)
{
    SitePatterns p;
    for (std::size_t n = 1; n < p.rules.size(); ++n)
        p.rules[n] = config.rules[n].toLatin1().toStdString();
    p.rule7Label = config.rule7Label.toStdString();
    p.rule10Label = config.rule10Label.toStdString();
    return p;
}

} // namespace rules
