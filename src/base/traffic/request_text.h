// From a captured frame to the text the site rules see.
#pragma once

#include "decoding/frame_text.h"
#include "decoding/transport_frame.h"

#include <optional>
#include <string>
#include <string_view>

namespace traffic {

// Where the search for a request starts: the TCP payload of a TCP frame of
// any link type the capture gives, so that header bytes (an IP id, a
// sequence number or a checksum that happens to hold C0 80, which ends a
// frame's text) cannot hide the request; 0 for any other frame.
std::size_t requestSearchStart(decoding::ByteView frame, int linkType);

// The update server as the deployment names it (host, and port when one is
// given): a request whose "Host:" line names it is the program's own.
struct OwnHost {
    std::string name; // lower case; empty: no update server
    std::string port; // empty: the default, 80

    static OwnHost from(std::string_view hostAndPort);
    // The request text's "Host:" value names this server.
    bool isHostOf(std::string_view requestText) const;
};

// The frame's text from its first "GET" to its end, unless the frame has no
// "GET" or is the program's own traffic (the own-traffic header line, or a
// request to the update server). The search starts at requestSearchStart;
// only the part from the "GET" on is turned into text.
bool requestTextOf(decoding::ByteView frame, int linkType, const OwnHost &updateServer, std::string &text);

// The same for a frame already decoded (`view` is empty when it is no TCP
// or UDP frame the decoder knows): the one pass every reader shares.
bool requestTextOf(decoding::ByteView frame, const std::optional<decoding::TransportFrame> &view,
                   const OwnHost &updateServer, std::string &text);

// A request read inside TLS, as text: the same filtering as a frame's (the
// text ends where a frame's would), and the program's own requests left out.
bool decryptedRequestText(std::string_view request, const OwnHost &updateServer, std::string &text);

} // namespace traffic
