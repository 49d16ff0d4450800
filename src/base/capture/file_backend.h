// A capture file read from its start: libpcap's reader behind a large stdio
// buffer. A damaged record is reported once; the file has ended after it.
#pragma once

#include "capture/capture_backend.h"

#include <memory>

namespace pktwell {

class FileBackend : public CaptureBackend {
public:
    // Null with the reason in `why`.
    static std::unique_ptr<FileBackend> open(const char *path, std::string &why);
    ~FileBackend() override;

    Next next(pcap_pkthdr *&header, const u_char *&data, int waitMs) override;
    bool stats(pcap_stat &counters) override;
    int send(const std::uint8_t *bytes, std::size_t size) override;
    pcap_t *handle() const override { return handle_; }
    const std::string &reason() const override { return reason_; }

private:
    FileBackend(pcap_t *handle, std::unique_ptr<char[]> buffer) : handle_(handle), buffer_(std::move(buffer)) {}

    pcap_t *handle_;
    // The stdio buffer of the file; it lives until the file is closed.
    std::unique_ptr<char[]> buffer_;
    bool ended_ = false;
    std::string reason_;
};

} // namespace pktwell
