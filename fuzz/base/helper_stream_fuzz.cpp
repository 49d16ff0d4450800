// What the capture helper hands the library, read as the library reads it:
// a pcap record stream arriving in pieces, and a one-page frame ring with
// counts of the helper's. The input's first byte sets the piece size; the
// rest is both the stream and the ring's bytes, its 2-byte words the
// steps of the helper's count. Whatever comes, every record handed on lies
// within what came, and storage stays within its bound.
#include "capture/record_stream.h"
#include "capture/ring_reader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

volatile std::uint8_t sink;

void touch(std::span<const std::uint8_t> bytes)
{
    std::uint8_t sum = 0;
    for (const std::uint8_t b : bytes)
        sum = static_cast<std::uint8_t>(sum + b);
    sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t piece = 1 + data[0];

    pktwell::RecordStream stream;
    for (std::size_t at = 1; at < size; at += piece) {
        stream.feed({data + at, std::min(piece, size - at)});
        pktwell::RecordStream::Record record;
        while (stream.next(record) == pktwell::RecordStream::Next::Record) {
            if (record.bytes.size() > pktwell::RecordStream::kLargestRecord)
                std::abort();
            touch(record.bytes);
        }
        if (stream.heldBytes() > pktwell::RecordStream::kLargestRecord + 16 + piece)
            std::abort();
    }

    constexpr std::size_t kRing = 4096;
    std::vector<std::uint8_t> mapping(pktwell::ring::kHeaderBytes + kRing);
    std::uint8_t *ring = mapping.data() + pktwell::ring::kHeaderBytes;
    std::memcpy(ring, data + 1, std::min(size - 1, kRing));
    pktwell::RingReader reader(mapping.data(), kRing, 2000);
    std::uint64_t written = 0;
    for (std::size_t at = 1; at + 1 < size; at += 2) {
        written += std::size_t{data[at]} << 8 | data[at + 1];
        if (!reader.written(written))
            break;
        pktwell::RingReader::Record record;
        while (reader.next(record) == pktwell::RingReader::Next::Record) {
            if (record.bytes.data() < ring || record.bytes.data() + record.bytes.size() > ring + kRing
                || record.bytes.size() > 2000)
                std::abort();
            touch(record.bytes);
        }
    }
    return 0;
}
