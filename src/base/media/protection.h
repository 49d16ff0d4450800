// One rule for "protected: cannot be saved", shared by the offer and the
// saver: a stream is protected exactly when the saver cannot undo its
// encryption. The saver undoes one kind only: HLS's AES-128 over whole
// segments, with a key of the plain "identity" format that it fetches.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace media {

// An HLS key line (EXT-X-KEY or EXT-X-SESSION-KEY): any method but NONE and
// AES-128, or AES-128 under a key system's format (its key is no address
// the saver can fetch), is protection the saver cannot undo.
bool hlsKeyProtects(std::string_view method, std::string_view keyFormat);

// An initialisation section (ISO BMFF) that says its samples are
// encrypted: an encrypted sample entry (encv, enca, enct, encs) or a
// protection system's box (pssh). Only what is there is walked, at most a
// few levels and boxes deep.
bool initSectionProtected(std::span<const std::uint8_t> bytes);

} // namespace media
