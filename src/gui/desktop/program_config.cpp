#include "desktop/program_config.h"

#include "desktop/message_box.h"

namespace desktop {

config::DeploymentConfig loadDeploymentConfig(const QString &program)
{
    QString warning;
    config::DeploymentConfig config = config::DeploymentConfig::load(config::DeploymentConfig::defaultPath(), &warning);
    if (!warning.isEmpty()) {
        // "deployment file X is malformed; using built-in defaults": said as a sentence.
        warning[0] = warning[0].toUpper();
        MessageBox::show(nullptr, {warning + ".", program, MessageBox::Icon::Exclamation, MessageBox::Buttons::Ok});
    }
    return config;
}

} // namespace desktop
