/*
 * Turns a libpcap link-layer type number into the name and description capture tools print, by a
 * linear search of a fixed table; a type missing from it comes out as its number.
 */
#include "capture/link_types.h"

namespace capture {

namespace {

// One row: the DLT number, libpcap's name without its DLT_ prefix, and a short description.
struct LinkTypeName {
    int type;
    const char *name;
    const char *description;
};

// The types an adapter of this machine or a capture of a browser's traffic
// is likely to have (libpcap's pcap-linktype list).
constexpr LinkTypeName kNames[] = {
    {.type = 0, .name = "NULL", .description = "BSD loopback"},
    {.type = 1, .name = "EN10MB", .description = "Ethernet"},
    {.type = 12, .name = "RAW", .description = "Raw IP"},
    {.type = 101, .name = "RAW", .description = "Raw IP"},
    {.type = 105, .name = "IEEE802_11", .description = "802.11"},
    {.type = 108, .name = "LOOP", .description = "OpenBSD loopback"},
    {.type = 113, .name = "LINUX_SLL", .description = "Linux cooked v1"},
    {.type = 127, .name = "IEEE802_11_RADIO", .description = "802.11 plus radiotap header"},
    {.type = 201, .name = "BLUETOOTH_HCI_H4_WITH_PHDR", .description = "Bluetooth HCI UART transport layer"},
    {.type = 220, .name = "USB_LINUX_MMAPPED", .description = "USB with padded Linux header"},
    {.type = 228, .name = "IPV4", .description = "Raw IPv4"},
    {.type = 229, .name = "IPV6", .description = "Raw IPv6"},
    {.type = 239, .name = "NFLOG", .description = "Linux netfilter log messages"},
    {.type = 276, .name = "LINUX_SLL2", .description = "Linux cooked v2"},
};

} // namespace

// The first matching row wins: 1 gives "EN10MB (Ethernet)" and 147 gives "DLT 147". Both 12 and
// 101 come out as RAW.
std::string linkTypeText(int linkType)
{
    for (const LinkTypeName &n : kNames)
        if (n.type == linkType)
            return std::string(n.name) + " (" + n.description + ")";
    return "DLT " + std::to_string(linkType);
}

} // namespace capture
