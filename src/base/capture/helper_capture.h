// A live capture through clipsnare-capture, the program that alone holds
// capture rights: started with the adapter and its options, its frames read
// from its standard output as they arrive, its counters and frames to send
// asked through its standard input, its answers read from its standard
// error. A helper that ends or a pipe that breaks is a lost adapter.
#pragma once

#include "capture/capture_backend.h"
#include "capture/record_stream.h"
#include "capture/ring_reader.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pktwell {

class HelperCapture : public CaptureBackend {
public:
    // The helper beside this library, or empty when there is none.
    static std::string besideTheLibrary();
    // Null with the helper's or the system's reason in `why`. The frames
    // come through a shared ring of ringBytes (see frame_ring.h), or with 0,
    // or where no ring can be made, through the pipe as pcap records.
    static std::unique_ptr<HelperCapture> start(const std::string &program, const LiveOptions &options,
                                                std::string &why, std::size_t ringBytes = ring::kDefault);
    ~HelperCapture() override;
    HelperCapture(const HelperCapture &) = delete;
    HelperCapture &operator=(const HelperCapture &) = delete;

    // A helper that is gone fails with "The interface disappeared (…)".
    Next next(pcap_pkthdr *&header, const u_char *&data, int waitMs) override;
    bool stats(pcap_stat &counters) override;
    int send(const std::uint8_t *bytes, std::size_t size) override;
    // A dead handle of the helper's link type and snap length.
    pcap_t *handle() const override { return handle_; }
    const std::string &reason() const override { return reason_; }

private:
    HelperCapture() = default;
    using Clock = std::chrono::steady_clock;
    void makeRing(std::size_t bytes);
    bool begin(const std::string &program, const LiveOptions &options, std::string &why);
    Next readPositions(Clock::time_point deadline, bool forever);
    Next awaitFrames(ssize_t got, Clock::time_point deadline, bool forever);
    std::string endedBecause();
    // A record, whichever way it came, as the frame the caller gets.
    Next handOn(std::int64_t seconds, std::int64_t microseconds, std::uint32_t length,
                std::span<const std::uint8_t> bytes, pcap_pkthdr *&header, const u_char *&data);
    bool answer(std::string &line, int waitMs);
    void stop();

    pid_t pid_ = -1;
    int control_ = -1, frames_ = -1, answers_ = -1;
    RecordStream stream_; // the frames, without a ring
    int ringFd_ = -1;
    std::uint8_t *mapping_ = nullptr;
    std::size_t mapped_ = 0;
    std::unique_ptr<RingReader> ring_;
    std::vector<std::uint8_t> told_; // what the helper said of the ring, not yet taken
    bool fileHeaderRead_ = false;
    std::string answered_;
    pcap_t *handle_ = nullptr;
    pcap_pkthdr header_{};
    int linkType_ = 0, snapLength_ = 0;
    std::string reason_;
};

} // namespace pktwell
