/*
 * Holds the table of libpcap functions the capture code calls: realPcapApi fills a constant table
 * with libpcap's own functions once, and pcapApi keeps a writable copy of it, made on first use,
 * which callers go through.
 */
#include "capture/pcap_api.h"

namespace pktwell {

const PcapApi &realPcapApi()
{
    static const PcapApi real{
        .findalldevs = pcap_findalldevs,
        .freealldevs = pcap_freealldevs,
        .create = pcap_create,
        .set_snaplen = pcap_set_snaplen,
        .set_promisc = pcap_set_promisc,
        .set_timeout = pcap_set_timeout,
        .set_buffer_size = pcap_set_buffer_size,
        .activate = pcap_activate,
        .setnonblock = pcap_setnonblock,
        .get_selectable_fd = pcap_get_selectable_fd,
        .fopen_offline = pcap_fopen_offline,
        .next_ex = pcap_next_ex,
        .close = pcap_close,
        .geterr = pcap_geterr,
        .dump_open = pcap_dump_open,
        .dump = pcap_dump,
        .dump_close = pcap_dump_close,
        .sendpacket = pcap_sendpacket,
        .stats = pcap_stats,
        .datalink = pcap_datalink,
        .snapshot = pcap_snapshot,
    };
    return real;
}

PcapApi &pcapApi()
{
    // Copied from the real table on the first call; a change to this copy reaches every later
    // caller of pcapApi.
    static PcapApi api = realPcapApi();
    return api;
}

} // namespace pktwell
