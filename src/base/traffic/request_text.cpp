/*
 * Pulls the text of a GET request out of a captured frame or out of a decrypted request, and tells
 * whether it is the program's own. Each entry point picks where the search starts: the TCP payload
 * found by a quick Ethernet and IPv4 read or a full parse, a parsed view given by the caller, or
 * the decrypted request as it is. requestTextFrom then finds "GET" and turns the bytes up to the
 * text's end into text. It rejects requests that carry the own-traffic header or whose Host is the
 * configured update server.
 */
#include "traffic/request_text.h"

#include "config/own_traffic.h"
#include "http/message_head.h"
#include "rules/text_ops.h"
#include "traffic/get_search.h"

#include <algorithm>
#include <cctype>

namespace traffic {

// A start of 0 means the whole frame is searched: the answer for a frame that is not TCP, has no
// payload or fails a header check.
std::size_t requestSearchStart(decoding::ByteView frame, int linkType)
{
    constexpr std::size_t kEthernet = 14;
    // Nearly every frame is untagged Ethernet with IPv4: read in place; any
    // other goes through the full parse.
    const bool ethernetIpv4 = linkType == decoding::linktype::Ethernet && frame.size() >= kEthernet + 20
                              && frame[12] == 0x08 && frame[13] == 0x00;
    if (!ethernetIpv4) {
        const std::optional<decoding::TransportFrame> view = decoding::transportFrameOf(frame, linkType);
        if (!view || view->transport != decoding::Transport::Tcp || view->payload.empty())
            return 0;
        return static_cast<std::size_t>(view->payload.data() - frame.data());
    }
    // The low nibble counts 32-bit words: 0x45 gives 20 bytes, so TCP starts at 34; a data offset
    // byte of 0x50 then puts the payload at 54.
    const std::size_t ipHeader = (frame[14] & 0x0F) * 4u;
    // Any fragment offset other than zero means no TCP header follows, so the frame is searched
    // whole.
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

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// "host", "host:port", "[v6]" or "[v6]:port" apart.
std::pair<std::string_view, std::string_view> hostAndPort(std::string_view text)
{
    // "[::1]" has its last colon before its last bracket, so it is all host; "[::1]:8080" splits
    // into "[::1]" and "8080".
    const std::size_t colon = text.rfind(':');
    const std::size_t bracket = text.rfind(']');
    if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket))
        return {text, {}};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

} // namespace

// From the frame's first "GET" on, as text.
static bool requestTextFrom(decoding::ByteView frame, const OwnHost &updateServer, std::string &text);

OwnHost OwnHost::from(std::string_view configured)
{
    const auto [name, port] = hostAndPort(http::trimmedBlanks(configured));
    // Port 80 is kept as none, so a configured "Example:80" and a Host of "example" compare equal.
    return {lower(name), port == "80" ? std::string() : std::string(port)};
}

bool OwnHost::isHostOf(std::string_view requestText) const
{
    // With no server configured, no request is its.
    if (name.empty())
        return false;
    const std::optional<std::string> value = rules::HostValue(requestText);
    if (!value)
        return false;
    const auto [host, port] = hostAndPort(http::trimmedBlanks(*value));
    return lower(host) == name && (port == "80" ? std::string_view() : port) == std::string_view(this->port);
}

bool requestTextOf(decoding::ByteView frame, const std::optional<decoding::TransportFrame> &view,
                   const OwnHost &updateServer, std::string &text)
{
    std::size_t start = 0;
    if (view && view->transport == decoding::Transport::Tcp)
        start = view->payload.empty() ? frame.size() : static_cast<std::size_t>(view->payload.data() - frame.data());
    return requestTextFrom(frame.subspan(start), updateServer, text);
}

bool decryptedRequestText(std::string_view request, const OwnHost &updateServer, std::string &text)
{
    const decoding::ByteView bytes(reinterpret_cast<const std::uint8_t *>(request.data()), request.size());
    return requestTextFrom(bytes, updateServer, text);
}

bool requestTextOf(decoding::ByteView frame, int linkType, const OwnHost &updateServer, std::string &text)
{
    return requestTextFrom(frame.subspan(requestSearchStart(frame, linkType)), updateServer, text);
}

static bool requestTextFrom(decoding::ByteView frame, const OwnHost &updateServer, std::string &text)
{
    // Most frames hold no "GET": look for it before anything else.
    const std::size_t get = findGet(frame);
    if (get == frame.size())
        return false;
    const std::size_t end = decoding::frameTextEnd(frame);
    if (end <= get)
        return false;
    decoding::FrameToText(frame.subspan(get, end - get), text);
    // The text is filled even when false comes back.
    return !rules::Contains(text, config::kOwnTrafficHeader) && !updateServer.isHostOf(text);
}

} // namespace traffic
