// The adapter opened by this process, which holds the rights to: libpcap's
// live handle, non-blocking, waited on with poll.
#pragma once

#include "capture/capture_backend.h"

#include <memory>

namespace pktwell {

class LiveBackend : public CaptureBackend {
public:
    // Null with libpcap's reason in `why`.
    static std::unique_ptr<LiveBackend> open(const LiveOptions &options, std::string &why);
    ~LiveBackend() override;

    Next next(pcap_pkthdr *&header, const u_char *&data, int waitMs) override;
    bool stats(pcap_stat &counters) override;
    int send(const std::uint8_t *bytes, std::size_t size) override;
    pcap_t *handle() const override { return handle_; }
    const std::string &reason() const override { return reason_; }

private:
    explicit LiveBackend(pcap_t *handle) : handle_(handle) {}

    pcap_t *handle_;
    std::string reason_;
};

} // namespace pktwell
