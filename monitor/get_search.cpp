/*
 * Finds the first "GET" in a frame's raw bytes, where the bytes 0x00 and 0xEC may stand between
 * the letters. findGet uses an AVX2 scan when the CPU has it and a memchr scan otherwise. Both
 * test each candidate 'G' with getAt and return the frame size when there is no match, so a caller
 * compares the result with the size.
 */
#include "monitor/get_search.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

bool dropped(std::uint8_t b)
{
    return b == 0x00 || b == 0xEC;
}

// Starting after the 'G' at `at`, skips dropped bytes before each of 'E' and 'T' and requires that
// letter. For example G, 0x00, E, T matches, while "GE" at the frame's end fails because j reaches
// n.
bool getAt(const std::uint8_t *data, std::size_t n, std::size_t at)
{
    std::size_t j = at + 1;
    for (const char want : {'E', 'T'}) {
        while (j < n && dropped(data[j]))
            ++j;
        if (j >= n || data[j] != want)
            return false;
        ++j;
    }
    return true;
}

#if defined(__x86_64__)
// 32 positions at a time: a 'G' followed by 'E' or by a dropped byte is a
// candidate. In binary data that pair is rare (about one in 20,000 bytes),
// where a plain 'G' comes every 256.
__attribute__((target("avx2"))) std::size_t findGetAvx2(const std::uint8_t *data, std::size_t n)
{
    const __m256i g = _mm256_set1_epi8('G');
    const __m256i e = _mm256_set1_epi8('E');
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ec = _mm256_set1_epi8(static_cast<char>(0xEC));
    std::size_t i = 0;
    // Runs while i + 33 <= n because the second load reads bytes i+1 to i+32. With n = 40 only i =
    // 0 runs, and bytes 32 to 39 go to the tail loop.
    for (; i + 33 <= n; i += 32) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i + 1));
        const __m256i follower =
            _mm256_or_si256(_mm256_cmpeq_epi8(next, e), _mm256_or_si256(_mm256_cmpeq_epi8(next, zero),
                                                                        _mm256_cmpeq_epi8(next, ec)));
        // Bit k is set when byte i+k is 'G' and byte i+k+1 is 'E' or dropped. getAt still checks
        // the whole pattern, since this test looks only one byte ahead.
        auto candidates = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, g), follower)));
        while (candidates) {
            // The lowest set bit comes first, so the earliest match in the block wins; candidates
            // &= candidates - 1 then moves to the next one.
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(candidates));
            if (getAt(data, n, at))
                return at;
            candidates &= candidates - 1;
        }
    }
    // Positions the 32-wide loop could not cover are checked one byte at a time.
    for (; i < n; ++i)
        if (data[i] == 'G' && getAt(data, n, i))
            return i;
    return n;
}
#endif

} // namespace

std::size_t findGetPortable(FrameBytes frame)
{
    const std::uint8_t *data = frame.data();
    const std::size_t n = frame.size();
    for (std::size_t from = 0; from < n;) {
        const void *hit = std::memchr(data + from, 'G', n - from);
        if (!hit)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t *>(hit) - data);
        if (getAt(data, n, at))
            return at;
        // A failed candidate resumes one byte later, so "GGET" still finds the second 'G'.
        from = at + 1;
    }
    return n;
}

std::size_t findGet(FrameBytes frame)
{
#if defined(__x86_64__)
    // The CPU check runs once, on the first call.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return findGetAvx2(frame.data(), frame.size());
#endif
    return findGetPortable(frame);
}
