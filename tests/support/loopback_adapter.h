#pragma once

#include "capture/adapter_list.h"
#include "capture/pktwell_loader.h"

namespace testsupport {

// Initialises the library and returns the index of "lo", or -1.
inline int16_t loopbackAdapter(capture::Pktwell &library)
{
    for (const capture::Adapter &adapter : capture::listAdapters(library).value_or(std::vector<capture::Adapter>{}))
        if (adapter.name == "lo")
            return static_cast<int16_t>(adapter.index);
    return -1;
}

} // namespace testsupport
