// The header line every request of the program's own carries (the size
// probe, the downloader, the update check), so that the monitor never
// reports the program's own traffic.
#pragma once

#include <string_view>

namespace config {

inline constexpr std::string_view kOwnTrafficHeaderName = "Demon";
inline constexpr std::string_view kOwnTrafficHeaderValue = "Quillbox#id52840";
// The whole line as it stands in a request, without its CR LF.
inline constexpr std::string_view kOwnTrafficHeader = "Demon: Quillbox#id52840";

static_assert(kOwnTrafficHeader.starts_with(kOwnTrafficHeaderName)
              && kOwnTrafficHeader.substr(kOwnTrafficHeaderName.size()).starts_with(": ")
              && kOwnTrafficHeader.ends_with(kOwnTrafficHeaderValue)
              && kOwnTrafficHeader.size() == kOwnTrafficHeaderName.size() + 2 + kOwnTrafficHeaderValue.size());

} // namespace config
