// From a captured frame to the text the site rules see.
#pragma once

#include "decoding/frame_text.h"

#include <string>
#include <string_view>

namespace traffic {

// Where the search for a request starts: the TCP payload of an Ethernet,
// IPv4, TCP frame, so that header bytes (an IP id or a checksum that happens
// to hold C0 80, which ends a frame's text) cannot hide the request; 0 for
// any other frame.
std::size_t requestSearchStart(decoding::ByteView frame);

// The frame's text from its first "GET" to its end, unless the frame has no
// "GET" or is the program's own traffic (the own-traffic header line, or the
// update host's name when that is not empty). The search starts at
// requestSearchStart; only the part from the "GET" on is turned into text.
bool requestTextOf(decoding::ByteView frame, std::string_view updateHostName, std::string &text);

} // namespace traffic
