/*
 * Reads a reply's status line and decides how its body is delimited, under lenient or strict rules
 * chosen by the caller. Both look fields up through the case-ignoring head search, and a head with
 * neither Transfer-Encoding nor Content-Length keeps the default, until close. Lenient reading
 * takes the first field and a loose number; strict reading gathers every comma-separated item of
 * every field, so conflicting or unreadable framing becomes Invalid, carrying the values joined.
 */
#include "http/reply_head.h"

#include "http/message_head.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace http {

namespace {

bool containsIgnoringCase(std::string_view text, std::string_view word)
{
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [](char x, char y) {
                           return std::tolower(static_cast<unsigned char>(x))
                                  == std::tolower(static_cast<unsigned char>(y));
                       })
           != text.end();
}

std::optional<std::uint64_t> anyDecimal(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign or blanks and fails past 2^64 - 1; the whole text must be the
    // number.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> plainDecimal(std::string_view text)
{
    // Digits only and at most 16 of them, enough for 2^53 = 9007199254740992, so anyDecimal cannot
    // overflow here; the bound is then checked on the value.
    if (text.empty() || text.size() > 16
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::optional<std::uint64_t> value = anyDecimal(text);
    return value && *value <= kLargestStrictLength ? value : std::nullopt;
}

std::string joined(const std::vector<std::string_view> &items)
{
    std::string out;
    for (const std::string_view item : items)
        out.append(out.empty() ? "" : ", ").append(item);
    return out;
}

BodyFraming invalid(BodyFraming::Problem problem, std::string values)
{
    return {.kind = BodyFraming::Kind::Invalid, .problem = problem, .values = std::move(values)};
}

BodyFraming lenientFraming(std::string_view head)
{
    // Only the first Transfer-Encoding field is read, and "chunked" anywhere in it wins, so "gzip,
    // chunked" gives Chunked.
    if (const std::optional<std::string_view> coding = fieldValue(head, "Transfer-Encoding");
        coding && containsIgnoringCase(*coding, "chunked"))
        return {.kind = BodyFraming::Kind::Chunked};
    const std::optional<std::string_view> length = fieldValue(head, "Content-Length");
    if (!length)
        return {};
    const std::optional<std::uint64_t> n = anyDecimal(*length);
    // An unreadable first Content-Length is Invalid, carrying that one value as written.
    if (!n)
        return invalid(BodyFraming::Problem::Length, std::string(*length));
    return {.kind = BodyFraming::Kind::Length, .length = *n};
}

BodyFraming strictFraming(std::string_view head)
{
    const std::vector<std::string_view> codings = fieldItems(head, "Transfer-Encoding");
    if (!codings.empty()) {
        // Chunked framing wins over any length. A coding we cannot undo
        // would land in the file as it came.
        if (codings.size() == 1 && equalIgnoringCase(codings[0], "chunked"))
            return {.kind = BodyFraming::Kind::Chunked};
        // Any other list, such as "gzip, chunked" or two "chunked" items, is Invalid with every
        // item joined.
        return invalid(BodyFraming::Problem::TransferCoding, joined(codings));
    }
    const std::vector<std::string_view> lengths = fieldItems(head, "Content-Length");
    if (lengths.empty())
        return {};
    const std::optional<std::uint64_t> length = plainDecimal(lengths.front());
    // Every item must parse equal to the first: "3, 3" gives Length 3, while "3, 4", "3, +3" or
    // "3," (an empty item) are Invalid, and a bad first item fails at once.
    const bool agree = length && std::all_of(lengths.begin(), lengths.end(), [&](std::string_view other) {
                           return plainDecimal(other) == length;
                       });
    if (!agree)
        return invalid(BodyFraming::Problem::Length, joined(lengths));
    return {.kind = BodyFraming::Kind::Length, .length = *length};
}

} // namespace

std::optional<StatusLine> statusLineOf(std::string_view head)
{
    const std::string_view line = head.substr(0, head.find("\r\n"));
    // "HTTP/1.x" is eight characters, so index 8 must be the space and 9 to 11 the code; a line
    // under twelve cannot hold one.
    if (!line.starts_with("HTTP/1.") || line.size() < 12 || line[8] != ' ')
        return std::nullopt;
    const std::string_view digits = line.substr(9, 3);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // A code of four or more digits, such as "2000", is refused here.
    if (line.size() > 12 && line[12] != ' ')
        return std::nullopt;
    StatusLine status;
    status.code = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
    // The reason starts after the space at 12; "HTTP/1.1 200" and "HTTP/1.1 200 " both give an
    // empty one.
    status.reason = line.size() > 13 ? line.substr(13) : std::string_view();
    return status;
}

std::vector<std::string_view> fieldItems(std::string_view head, std::string_view name)
{
    std::vector<std::string_view> items;
    std::size_t at = 0;
    while (const std::optional<std::string_view> value = nextFieldValue(head, name, at)) {
        std::string_view rest = *value;
        while (true) {
            const std::size_t comma = rest.find(',');
            // Every comma splits, and each trimmed piece is kept even when empty, so "a,,b" gives
            // three items.
            items.push_back(trimmedBlanks(rest.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    return items;
}

BodyFraming bodyFramingOf(std::string_view head, FramingRules rules)
{
    return rules == FramingRules::Strict ? strictFraming(head) : lenientFraming(head);
}

} // namespace http
