// What the capture helper is asked to open: its arguments, and nothing
// else (no environment, no file). Anything it does not know is refused.
#pragma once

#include <optional>
#include <string>

namespace capture_helper {

struct HelperOptions {
    std::string adapter; // the device name, as libpcap lists it
    int snapLength = 65535;
    bool promiscuous = true;
    int timeoutMs = 100; // the longest a frame waits before it is written
    int kernelBufferBytes = 0; // 0: libpcap's default
    std::string filter; // a BPF expression, compiled and set in the kernel
    // The frame ring the reader shares, as descriptor 3; -1: the frames go
    // to standard output as pcap records.
    int ringFd = -1;
};

// None, with the reason in `why`, for anything but
//   --adapter NAME [--snaplen N] [--promisc 0|1] [--timeout MS]
//   [--buffer BYTES] [--filter EXPR] [--ring 3]
std::optional<HelperOptions> parseOptions(int argc, char **argv, std::string &why);

} // namespace capture_helper
