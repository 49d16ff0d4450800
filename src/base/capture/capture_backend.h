// Where the library's frames come from while a capture is open: the adapter
// opened here, the capture helper's stream, or a capture file. pktwell's
// exports read, count and send through this one interface, whichever it is.
#pragma once

#include <pcap/pcap.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace pktwell {

// What a live open is given, directly or through the helper.
struct LiveOptions {
    std::string adapter;
    int snapLength = 262144;
    bool promiscuous = true;
    int timeoutMs = 20;
    int kernelBufferBytes = 0; // 0: libpcap's default
};

class CaptureBackend {
public:
    enum class Next {
        Frame, // header and data hold it until the next call
        Waited, // the wait passed without a frame
        Ended, // a capture file has no more frames
        Failed, // reason() says why; a file has ended with it
    };

    virtual ~CaptureBackend() = default;

    // The next frame, waiting at most waitMs (< 0: as long as it takes).
    virtual Next next(pcap_pkthdr *&header, const u_char *&data, int waitMs) = 0;
    // The kernel's counters of a live capture; false with reason().
    virtual bool stats(pcap_stat &counters) = 0;
    // 0 when the frame went out, -1 when not.
    virtual int send(const std::uint8_t *bytes, std::size_t size) = 0;
    // A handle of the capture's link type and snap length, for both and for
    // the dump file.
    virtual pcap_t *handle() const = 0;
    virtual const std::string &reason() const = 0;
};

} // namespace pktwell
