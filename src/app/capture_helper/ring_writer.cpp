#include "ring_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace capture_helper {

namespace ring = pktwell::ring;

RingWriter::~RingWriter()
{
    if (mapping_)
        munmap(mapping_, mapped_);
}

bool RingWriter::attach(int fd, std::string &why)
{
    struct stat st {};
    const int seals = fcntl(fd, F_GET_SEALS);
    // A file that could shrink under the mapping would end the helper with
    // SIGBUS on its next write.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || seals < 0 || !(seals & F_SEAL_SHRINK)) {
        why = "the frame ring is no sealed memory file";
        return false;
    }
    const auto total = static_cast<std::size_t>(st.st_size);
    if (total < ring::kHeaderBytes + ring::kSmallest || total > ring::kHeaderBytes + ring::kLargest) {
        why = "the frame ring's size is out of bounds";
        return false;
    }
    void *mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        why = std::string("the frame ring cannot be mapped: ") + std::strerror(errno);
        return false;
    }
    mapping_ = static_cast<std::uint8_t *>(mapped);
    mapped_ = total;
    size_ = total - ring::kHeaderBytes;
    return true;
}

bool RingWriter::put(const std::uint32_t head[4], const std::uint8_t *bytes, const std::function<bool()> &wait)
{
    const std::size_t needed = ring::kRecordHeader + head[2];
    if (needed > size_)
        return false;
    const std::uint64_t at = ring::placeFor(written_, needed, size_);
    // The reader's count lies on a line its processor writes: read again
    // only when what was last read of it does not leave room.
    while (at + needed - consumed_ > size_) {
        const std::uint64_t consumed =
            reinterpret_cast<ring::Header *>(mapping_)->consumed.load(std::memory_order_acquire);
        if (consumed > written_ || written_ - consumed > size_ || consumed < consumed_)
            return false; // not a count of what was written: the reader is broken
        consumed_ = consumed;
        if (at + needed - consumed_ <= size_)
            break;
        if (!wait())
            return false;
    }
    std::uint8_t *data = mapping_ + ring::kHeaderBytes;
    if (at != written_) {
        const std::size_t place = written_ % size_;
        if (size_ - place >= ring::kRecordHeader) {
            const std::uint32_t wrap[4] = {0, 0, ring::kWrap, 0};
            std::memcpy(data + place, wrap, sizeof wrap);
        }
    }
    std::memcpy(data + at % size_, head, ring::kRecordHeader);
    std::memcpy(data + at % size_ + ring::kRecordHeader, bytes, head[2]);
    written_ = at + needed;
    return true;
}

} // namespace capture_helper
