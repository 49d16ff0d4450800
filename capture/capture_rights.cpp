/*
 * Builds the rights hint, naming this program's own path in the setcap command.
 */
#include "capture/capture_rights.h"

#include <QCoreApplication>

namespace capture {

QString captureRightsHint()
{
    return "Capturing needs root, or capture rights given to the program once:\n"
           "sudo setcap cap_net_raw,cap_net_admin+eip "
           + QCoreApplication::applicationFilePath();
}

} // namespace capture
