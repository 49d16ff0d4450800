// Bodies as their Content-Encoding sent them, undone: gzip, deflate (zlib),
// br and zstd, and a list of them applied in turn. Bounded in output: a
// small compressed body cannot make the reader hold more than it asked for.
// A prefix of a body decodes as far as its bytes go.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace http {

// The decoded bytes, at most `limit` of them; nothing when a coding is not
// known or the bytes are not what it says (the caller then goes by the head
// alone). `identity` and an empty coding give the body as it is.
std::optional<std::string> decodeContent(std::string_view contentEncoding, std::string_view body, std::size_t limit);

} // namespace http
