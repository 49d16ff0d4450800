// How the windows name an adapter.
#pragma once

#include "capture/pktwell.h"

#include <cstring>
#include <string>

namespace capture {

// Its description, or its device name when it has none: on Linux most
// adapters have no description, and an empty line cannot be told from
// another.
inline std::string adapterCaption(const AdapterInfo &info)
{
    const std::string description(info.Description, strnlen(info.Description, sizeof info.Description));
    if (description.find_first_not_of(" \t") != std::string::npos)
        return description;
    return std::string(info.AdapterName, strnlen(info.AdapterName, sizeof info.AdapterName));
}

} // namespace capture
