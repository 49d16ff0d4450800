// Finding where a frame's text starts its first "GET". Most frames carry
// none, and the search runs over every byte of every frame: it is the
// reading thread's largest cost after the read itself.
#pragma once

#include "decoding/frame_text.h"

#include <vector>

namespace traffic {

// Index of the raw byte that starts the first "GET" of the frame's text: a
// 'G' whose next kept bytes are 'E' and 'T' (bytes the text drops, 00 and
// EC, may stand between them). The frame's size when there is none.
std::size_t findGet(decoding::ByteView frame);

// The same without vector instructions (what findGet falls back to on a
// processor without AVX2).
std::size_t findGetPortable(decoding::ByteView frame);

// Every way the search can run on this processor, the portable one first and
// the widest last (the one findGet takes); for tests and benchmarks.
struct GetSearch {
    const char *name;
    std::size_t (*find)(decoding::ByteView);
};
std::vector<GetSearch> getSearchesOnThisProcessor();

} // namespace traffic
