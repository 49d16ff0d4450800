#include "traffic/get_search.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>

namespace traffic {

#endif

namespace {

bool dropped(std::uint8_t b)
{
    return b == 0x00 || b == 0xEC;
}

bool getAt(const std::uint8_t *data, std::size_t n, std::size_t at)
{
    std::size_t j = at + 1;
    for (const char want : {'E', 'T'}) {
        while (j < n && dropped(data[j]))
            ++j;
        if (j >= n || data[j] != static_cast<unsigned char>(want))
            return false;
        ++j;
    }
    return true;
}

std::size_t findGetScalar(const std::uint8_t *data, std::size_t from, std::size_t n)
{
    for (std::size_t i = from; i < n; ++i)
        if (data[i] == 'G' && getAt(data, n, i))
            return i;
    return n;
}

#if defined(__x86_64__)
// A 'G' followed by 'E' or by a dropped byte is a candidate. In binary data
// that pair is rare (about one in 20,000 bytes), where a plain 'G' comes
// every 256.

// 32 positions at a time.
__attribute__((target("avx2"))) unsigned candidatesAvx2(const std::uint8_t *at)
{
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 1));
    const __m256i follower =
        _mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('E')),
                        _mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_setzero_si256()),
                                        _mm256_cmpeq_epi8(next, _mm256_set1_epi8(static_cast<char>(0xEC)))));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, _mm256_set1_epi8('G')), follower)));
}

__attribute__((target("avx2"))) std::size_t findGetAvx2(decoding::ByteView frame)
{
    const std::uint8_t *data = frame.data();
    const std::size_t n = frame.size();
    constexpr std::size_t kBlock = 32;
    if (n < kBlock + 1)
        return findGetScalar(data, 0, n);
    std::size_t i = 0;
    auto firstOf = [&](std::size_t block, std::uint64_t candidates) {
        for (; candidates; candidates &= candidates - 1) {
            const std::size_t at = block + static_cast<std::size_t>(__builtin_ctzll(candidates));
            if (getAt(data, n, at))
                return at;
        }
        return n;
    };
    for (; i + kBlock + 1 <= n; i += kBlock)
        if (const std::size_t at = firstOf(i, candidatesAvx2(data + i)); at != n)
            return at;
    // The rest as one block that ends at the frame's end, without the
    // positions already looked at (a byte-wise tail costs every frame).
    const std::size_t last = n - kBlock - 1;
    if (i < n)
        return firstOf(last, std::uint64_t{candidatesAvx2(data + last)} >> (i - last) << (i - last));
    return n;
}

// 64 positions at a time; the end of the frame by masked loads, which do not
// touch the bytes beyond it (a masked-off next byte reads as 00, and getAt
// checks the frame's end).
__attribute__((target("avx512f,avx512bw"))) std::size_t findGetAvx512(decoding::ByteView frame)
{
    const std::uint8_t *data = frame.data();
    const std::size_t n = frame.size();
    const __m512i g = _mm512_set1_epi8('G');
    const __m512i e = _mm512_set1_epi8('E');
    const __m512i ec = _mm512_set1_epi8(static_cast<char>(0xEC));
    auto lowBits = [](std::size_t count) { return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1; };
    for (std::size_t i = 0; i < n; i += 64) {
        const bool whole = i + 65 <= n;
        const __m512i here = whole ? _mm512_loadu_si512(data + i) : _mm512_maskz_loadu_epi8(lowBits(n - i), data + i);
        const __m512i next =
            whole ? _mm512_loadu_si512(data + i + 1) : _mm512_maskz_loadu_epi8(lowBits(n - i - 1), data + i + 1);
        const __mmask64 follower =
            _mm512_cmpeq_epi8_mask(next, e) | _mm512_testn_epi8_mask(next, next) | _mm512_cmpeq_epi8_mask(next, ec);
        for (__mmask64 candidates = _mm512_mask_cmpeq_epi8_mask(follower, here, g); candidates;
             candidates &= candidates - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(candidates));
            if (getAt(data, n, at))
                return at;
        }
    }
    return n;
}
#endif

} // namespace

std::size_t findGetPortable(decoding::ByteView frame)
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
        from = at + 1;
    }
    return n;
}

std::vector<GetSearch> getSearchesOnThisProcessor()
{
    std::vector<GetSearch> ways{{"portable", findGetPortable}};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        ways.push_back({"AVX2", findGetAvx2});
    if (__builtin_cpu_supports("avx512bw"))
        ways.push_back({"AVX-512", findGetAvx512});
#endif
    return ways;
}

std::size_t findGet(decoding::ByteView frame)
{
    // The widest the processor has.
    static const auto fastest = getSearchesOnThisProcessor().back().find;
    return fastest(frame);
}

} // namespace traffic
