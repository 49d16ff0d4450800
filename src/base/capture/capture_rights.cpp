#include "capture/capture_rights.h"

#include <QCoreApplication>

#include <unistd.h>

namespace capture {

bool isMissingRights(const QString &error)
{
    // libpcap's words: "socket: Operation not permitted", "You don't have
    // permission to capture on that device", "...: Permission denied".
    for (const char *said : {"Operation not permitted", "Permission denied", "don't have permission"})
        if (error.contains(QLatin1String(said), Qt::CaseInsensitive))
            return true;
    return false;
}

QString captureRightsHintFor(const QString &error)
{
    if (!isMissingRights(error) || geteuid() == 0)
        return {};
    return rightsRemedy(QCoreApplication::applicationFilePath());
}

QString rightsRemedy(const QString &programPath)
{
    if (programPath.startsWith(QLatin1String("/usr/lib/clipsnare/")))
        return "Capturing needs root, or the rights the package gives to the group \"clipsnare\":\n"
               "sudo dpkg-reconfigure clipsnare (answer yes), then sudo adduser $USER clipsnare,\n"
               "and log in again.";
    // The rights belong to the capture helper beside the programs, never
    // to a program that parses what the network sends.
    const qsizetype slash = programPath.lastIndexOf('/');
    const QString helper = (slash < 0 ? QString() : programPath.left(slash + 1)) + "clipsnare-capture";
    return "Capturing needs root, or capture rights given once to the capture helper:\n"
           "sudo setcap cap_net_raw+eip "
           + helper;
}

QString tellingOpenError(const QString &kept, const QString &latest)
{
    return isMissingRights(kept) && !isMissingRights(latest) ? kept : latest;
}

} // namespace capture
