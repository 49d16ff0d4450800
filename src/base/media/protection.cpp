#include "media/protection.h"

#include <array>
#include <cstring>

namespace media {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr int kDeepest = 8;
constexpr int kMostBoxes = 4096;

std::uint32_t word(const std::uint8_t *at)
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

bool typeIs(const std::uint8_t *type, const char *name)
{
    return std::memcmp(type, name, 4) == 0;
}

bool isAnyOf(const std::uint8_t *type, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (typeIs(type, name))
            return true;
    return false;
}

// Walks the boxes of `bytes`; true at the first sign of encryption.
// `entries`: the boxes are an stsd's sample entries.
bool walk(Bytes bytes, int depth, int &boxes, bool entries)
{
    while (bytes.size() >= 8 && ++boxes <= kMostBoxes) {
        std::uint64_t size = word(bytes.data());
        const std::uint8_t *type = bytes.data() + 4;
        std::size_t header = 8;
        if (size == 1 && bytes.size() >= 16) {
            size = std::uint64_t{word(bytes.data() + 8)} << 32 | word(bytes.data() + 12);
            header = 16;
        } else if (size == 0) {
            size = bytes.size(); // to the end
        }
        if (size < header || size > bytes.size())
            return false; // cut short: what is there has been looked at
        const Bytes payload = bytes.subspan(header, size - header);
        if (typeIs(type, "pssh") || (entries && isAnyOf(type, {"encv", "enca", "enct", "encs"})))
            return true;
        if (depth < kDeepest) {
            if (isAnyOf(type, {"moov", "trak", "mdia", "minf", "stbl", "mvex", "moof", "traf", "edts", "dinf"})
                && walk(payload, depth + 1, boxes, false))
                return true;
            // Version and flags, and the count of entries, come first.
            if (typeIs(type, "stsd") && payload.size() >= 8 && walk(payload.subspan(8), depth + 1, boxes, true))
                return true;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(size));
    }
    return false;
}

} // namespace

bool hlsKeyProtects(std::string_view method, std::string_view keyFormat)
{
    if (method == "NONE")
        return false;
    return method != "AES-128" || !(keyFormat.empty() || keyFormat == "identity");
}

bool initSectionProtected(std::span<const std::uint8_t> bytes)
{
    int boxes = 0;
    return walk(bytes, 0, boxes, false);
}

} // namespace media
