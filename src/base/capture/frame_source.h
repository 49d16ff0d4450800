// Reading frames from the adapter selected in the capture library, or from a
// capture file: open, one read at a time, close. Every reader of frames (the
// monitor's capture loop, linkseek's listening) goes through it, so that all
// open an adapter and survive its failures the same way.
#pragma once

#include "capture/pktwell.h"
#include "decoding/byte_view.h"

#include <QElapsedTimer>
#include <QString>

#include <array>
#include <cstdint>

namespace capture {

class Pktwell;

// libpcap's counters of a live capture as it closed.
struct CaptureStats {
    bool valid = false;
    std::uint32_t received = 0, dropped = 0, interfaceDropped = 0;
};

class FrameSource {
public:
    // The read timeout of a live capture: the longest a read blocks.
    static constexpr int kReadTimeoutMs = 20;
    // How long a live adapter may keep failing before it counts as gone: an
    // interface that was removed fails every read.
    static inline int failureGraceMs = 2000;
    // The kernel's capture ring of a live capture: at ten-gigabit rates
    // (about a million frames a second) it must hold what arrives while the
    // reader waits for the processor.
    static constexpr int kKernelBufferBytes = 32 << 20;

    explicit FrameSource(Pktwell &library);
    ~FrameSource();
    FrameSource(const FrameSource &) = delete;
    FrameSource &operator=(const FrameSource &) = delete;

    // Opens the adapter selected in the library (pwBegin), or this capture
    // file when it is not empty. False with the reason: the library's text,
    // and libpcap's own in brackets when it gave one.
    bool open(const QString &captureFile, QString *why);

    enum class Read {
        Frame, // frame() holds it until the next read
        Nothing, // the read timeout passed, or a read failed and may recover
        End, // the capture file has no more frames
        Failed, // the adapter kept failing: error() says why
    };
    Read next();
    decoding::ByteView frame() const { return {frame_.data, frame_.count}; }
    // What each frame starts with (libpcap's link-layer type).
    int linkType() const { return linkType_; }
    // When the current frame was taken: microseconds since the epoch (UTC),
    // as the adapter or the file stamped it; -1 when that is not known.
    std::int64_t frameTime() const;
    // The most bytes of a frame the open capture keeps.
    int snapLength() const;
    // Why reading failed (also a damaged record of a file, which ends it).
    const QString &error() const { return error_; }

    // Closes the capture (pwEnd); for a live one, keeps libpcap's counters.
    void close();
    CaptureStats stats() const { return stats_; }

private:
    Pktwell &library_;
    bool open_ = false;
    bool fromFile_ = false;
    int linkType_ = 0;
    // The array the capture call starts from (indices 0 to 1,600); the
    // library's memory mode points the descriptor at the captured frame
    // itself, whatever its length.
    static constexpr std::size_t kFrameArrayBytes = 1601;
    std::array<std::uint8_t, kFrameArrayBytes> buffer_{};
    ByteArrayRef frame_{};
    CaptureInfo info_{};
    QElapsedTimer failingSince_;
    QString error_;
    CaptureStats stats_;
};

} // namespace capture
