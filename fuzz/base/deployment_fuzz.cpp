// A deployment file through its reader, and the rule table built from what
// it yields.
#include "config/deployment_config.h"
#include "rules/site_patterns.h"
#include "rules/site_rules.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The directory and path are made once per process, and each input overwrites the same file.
    static QTemporaryDir dir;
    static const QString path = dir.filePath("deployment.ini");
    QFile file(path);
    // The harness aborts if it cannot write the input, because a run that cannot place its bytes
    // would test nothing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    file.close();
    QString warning;
    const config::DeploymentConfig config = config::DeploymentConfig::load(path, &warning);
    // The rule table is built from whatever load returned, warning or not.
    const rules::RuleTable rules(rules::sitePatternsFrom(config));
    config.updateHostName();
    return 0;
}
