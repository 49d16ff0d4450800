// libpcap's link-layer types by the names capture tools print them with
// ("EN10MB (Ethernet)"), for saying what a capture reads.
#pragma once

#include <string>

namespace capture {

// "EN10MB (Ethernet)", or "DLT 147" for a type without a name here.
std::string linkTypeText(int linkType);

} // namespace capture
