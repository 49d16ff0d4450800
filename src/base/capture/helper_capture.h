// A live capture through clipsnare-capture, the program that alone holds
// capture rights: started with the adapter and its options, its frames read
// from its standard output as they arrive, its counters and frames to send
// asked through its standard input, its answers read from its standard
// error. A helper that ends or a pipe that breaks is a lost adapter.
#pragma once

#include "capture/record_stream.h"

#include <pcap/pcap.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace pktwell {

class HelperCapture {
public:
    struct Options {
        std::string adapter;
        int snapLength = 262144;
        bool promiscuous = true;
        int timeoutMs = 20;
        int kernelBufferBytes = 0;
    };

    HelperCapture() = default;
    ~HelperCapture();
    HelperCapture(const HelperCapture &) = delete;
    HelperCapture &operator=(const HelperCapture &) = delete;

    // The helper beside this library, or empty when there is none.
    static std::string besideTheLibrary();

    // False with the helper's or the system's reason.
    bool start(const std::string &program, const Options &options, std::string &why);
    // 1 with a frame (valid until the next call), 0 when the wait passed,
    // -1 when the helper is gone (why says so). waitMs < 0: no limit.
    int next(pcap_pkthdr &header, const u_char *&data, int waitMs, std::string &why);
    bool stats(std::uint32_t &received, std::uint32_t &dropped, std::uint32_t &interfaceDropped, std::string &why);
    int send(const std::uint8_t *bytes, std::size_t size);
    void stop();

    int linkType() const { return linkType_; }
    int snapLength() const { return snapLength_; }

private:
    bool answer(std::string &line, int waitMs);

    pid_t pid_ = -1;
    int control_ = -1, frames_ = -1, answers_ = -1;
    RecordStream stream_;
    std::string answered_;
    int linkType_ = 0, snapLength_ = 0;
};

} // namespace pktwell
