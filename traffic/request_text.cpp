/*
 * Finds the text of an HTTP GET request in a captured frame and drops the program's own requests.
 */
#include "traffic/request_text.h"

#include "config/own_traffic.h"
#include "rules/text_ops.h"
#include "traffic/get_search.h"

namespace traffic {

// Returns 0, meaning the whole frame is searched, unless the frame is IPv4 over Ethernet carrying
// TCP and is not a later fragment. With both headers at their smallest, IHL 5 and data offset 5,
// the payload starts at 14 + 20 + 20 = 54.
std::size_t requestSearchStart(decoding::ByteView frame)
{
    constexpr std::size_t kEthernet = 14;
    if (frame.size() < kEthernet + 20 || frame[12] != 0x08 || frame[13] != 0x00)
        return 0;
    const std::size_t ipHeader = (frame[14] & 0x0F) * 4u;
    const bool firstFragment = (frame[20] & 0x1F) == 0 && frame[21] == 0;
    if (frame[14] >> 4 != 4 || ipHeader < 20 || frame[kEthernet + 9] != 6 || !firstFragment)
        return 0;
    const std::size_t tcp = kEthernet + ipHeader;
    if (frame.size() < tcp + 20)
        return 0;
    const std::size_t tcpHeader = (frame[tcp + 12] >> 4) * 4u;
    if (tcpHeader < 20 || tcp + tcpHeader > frame.size())
        return 0;
    return tcp + tcpHeader;
}

bool requestTextOf(decoding::ByteView frame, std::string_view updateHostName, std::string &text)
{
    frame = frame.subspan(requestSearchStart(frame));
    // Most frames hold no "GET": look for it before anything else.
    const std::size_t get = findGet(frame);
    if (get == frame.size())
        return false;
    const std::size_t end = decoding::frameTextEnd(frame);
    // If the frame's text ends at or before the GET, there is nothing to convert.
    if (end <= get)
        return false;
    decoding::FrameToText(frame.subspan(get, end - get), text);
    return !rules::Contains(text, config::kOwnTrafficHeader) && !rules::Contains(text, updateHostName);
}

} // namespace traffic
