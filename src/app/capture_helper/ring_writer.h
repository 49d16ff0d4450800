// The helper's side of the frame ring the library shares with it (see
// capture/frame_ring.h): records written whole, each where the layout puts
// it, never over what the reader has not yet released. The reader's count
// is checked, not trusted: one that runs ahead of what was written, or
// falls behind by more than the ring, ends the capture.
#pragma once

#include "capture/frame_ring.h"

#include <cstdint>
#include <functional>
#include <string>

namespace capture_helper {

class RingWriter {
public:
    RingWriter() = default;
    ~RingWriter();
    RingWriter(const RingWriter &) = delete;
    RingWriter &operator=(const RingWriter &) = delete;

    // Maps the descriptor; false with why unless it is a memory file sealed
    // against shrinking, of a size the layout allows.
    bool attach(int fd, std::string &why);

    // Puts one record. While the ring is full, `wait` is called (it says
    // what was written and waits a little); false when it or the reader's
    // count says the reader is gone.
    bool put(const std::uint32_t head[4], const std::uint8_t *bytes, const std::function<bool()> &wait);
    std::uint64_t written() const { return written_; }

private:
    std::uint8_t *mapping_ = nullptr;
    std::size_t mapped_ = 0, size_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t consumed_ = 0; // the reader's count as last read
};

} // namespace capture_helper
