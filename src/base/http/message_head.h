// Reading the head of an HTTP/1.x message: its field values by name (case
// ignored), and the canonical spelling of a field name as HTTP/1.1 peers
// write it, for fields that arrive in HTTP/2's lower case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace http {

// The value of the first field of this name in a head (CR LF lines), with
// the spaces around it trimmed.
std::optional<std::string_view> fieldValue(std::string_view head, std::string_view name);

// The same for the next field of this name from `at` (0: the head's
// start), which moves past it: every field of a name in turn.
std::optional<std::string_view> nextFieldValue(std::string_view head, std::string_view name, std::size_t &at);

// The same letters, case ignored (ASCII), as field names and tokens compare.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// Without the spaces and tabs around it, as a field value is read.
std::string_view trimmedBlanks(std::string_view text);

// "content-type" -> "Content-Type".
std::string canonicalName(std::string_view name);

// Lower case, parameters and spaces dropped: "text/HTML; charset=x" -> "text/html".
std::string mediaType(std::string_view contentType);

// The request target of a request text ("GET /a.flv HTTP/1.1" -> "/a.flv").
std::string_view requestTarget(std::string_view requestText);

} // namespace http
