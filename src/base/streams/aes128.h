// HLS's AES-128: each segment encrypted whole with AES-128-CBC and PKCS#7
// padding, under a 16-byte key, its IV given by the key line or made of the
// segment's sequence number.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace streams {

using Block = std::array<std::uint8_t, 16>;

// The key line's IV ("0x" and 32 hex digits), or the sequence number as a
// big-endian 128-bit number. Nothing for an IV that is written wrong.
std::optional<Block> hlsIv(std::string_view written, std::uint64_t sequence);

// The plain segment; nothing when the bytes are no whole blocks or the
// padding is wrong (a wrong key shows so).
std::optional<std::string> decryptAes128(std::string_view encrypted, const Block &key, const Block &iv);

} // namespace streams
