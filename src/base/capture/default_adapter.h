// The adapter clipsnare captures on unless told otherwise: remembered in the
// settings store by number (index + 1, what linkseek and older starts read)
// and by name, since the numbers move whenever an adapter comes or goes.
#pragma once

#include "capture/adapter_list.h"

#include <vector>

namespace capture {

// The stored adapter's index in this list, or -1. A stored name decides when
// there is one: its adapter, or none when that adapter is gone (the number
// would then point at whichever adapter took its place). Without a name the
// number decides.
int storedAdapter(const std::vector<Adapter> &adapters);

// Remembers this adapter (null: none) as the default.
void storeAdapter(const Adapter *adapter);

// The entry a list opens with: the stored one (`stored`, -1 for none), else
// the last entry whose description names the Windows packet scheduler
// ("Microsoft's", "Packet Scheduler"), else the first network adapter that is
// not the loopback, else the loopback, else none (-1).
int preselectedAdapter(const std::vector<Adapter> &adapters, int stored);

} // namespace capture
