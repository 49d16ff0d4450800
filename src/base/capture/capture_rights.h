// What a user is told when a capture cannot be opened for lack of rights:
// run as root, or give the capture helper its capability once. Only a
// lack of rights earns the hint: an adapter that cannot capture (a Bluetooth
// monitor without Bluetooth, an adapter that is down) is not helped by it.
#pragma once

#include <QString>

namespace capture {

// True when libpcap's error says this process may not capture.
bool isMissingRights(const QString &error);

// The hint for a capture that failed with this error: how to get the rights
// when they are what is missing and the process is not root; empty
// otherwise.
QString captureRightsHintFor(const QString &error);

// How this program gets the rights: the package's question for a program
// the package installed (under /usr/lib/clipsnare), else the setcap line for
// the capture helper beside it.
QString rightsRemedy(const QString &programPath);

// Of two errors of a scan, the one worth telling: a lack of rights explains
// every adapter at once, so it wins over an adapter's own trouble; otherwise
// the latest.
QString tellingOpenError(const QString &kept, const QString &latest);

} // namespace capture
