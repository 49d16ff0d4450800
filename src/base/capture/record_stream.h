// Frames in the pcap record format, read from a byte stream as it arrives
// (the capture helper's standard output): the file header first, then one
// record at a time, each whole before it is handed on. Sans I/O: the
// caller reads the descriptor and feeds what came. Bounded: a record longer
// than the stream's own snap length (and 256 KiB) is malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pktwell {

class RecordStream {
public:
    static constexpr std::uint32_t kLargestRecord = 256 * 1024;

    struct Record {
        std::int64_t seconds = 0;
        std::int32_t microseconds = 0;
        std::uint32_t length = 0; // on the wire
        std::span<const std::uint8_t> bytes; // as captured; valid until the next call
    };
    enum class Next { Record, NeedMore, Malformed };

    // Bytes as they came from the stream.
    void feed(std::span<const std::uint8_t> bytes);
    // Room for at least `size` more bytes, to read into in place (a copy
    // saved on every byte of the stream); commit() takes what was read.
    std::span<std::uint8_t> room(std::size_t size);
    void commit(std::size_t size);
    // The next whole record, if one is there.
    Next next(Record &record);

    bool headerRead() const { return headerRead_; }
    std::uint32_t linkType() const { return linkType_; }
    std::uint32_t snapLength() const { return snapLength_; }
    const std::string &problem() const { return problem_; }
    // Bytes held: at most one record and what came after it.
    std::size_t heldBytes() const { return end_ - start_; }
    // Storage: what is held and the room last asked for, never the stream.
    std::size_t storedBytes() const { return buffer_.size(); }

private:
    Next malformed(std::string why);

    // What was handed on goes first, so that the buffer holds one record
    // and what follows it, not the whole stream.
    void dropHandedOn();

    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0; // where unread bytes begin
    std::size_t end_ = 0; // where they end; room() may leave space after
    bool headerRead_ = false, swapped_ = false, nanoseconds_ = false;
    std::uint32_t linkType_ = 0, snapLength_ = 0;
    std::string problem_;
};

} // namespace pktwell
