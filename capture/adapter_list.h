// The main window's adapter list, apart from the window.
#pragma once

#include "capture/pktwell.h"

#include <QString>
#include <QStringList>

namespace capture {

// The entry to select: the stored adapter (0-based, -1 for none) when it is
// in the list, else the last entry whose description names the Windows
// packet scheduler ("Microsoft's", "Packet Scheduler"), else none (-1).
int preselectedAdapter(const QStringList &descriptions, int storedIndex);

} // namespace capture
