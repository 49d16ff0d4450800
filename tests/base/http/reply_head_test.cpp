// The status line and the body's framing, read once for the passive reader
// (lenient) and the own client (strict): the same heads through both rules.
#include "http/reply_head.h"

#include <gtest/gtest.h>

namespace {

// The accepted lines show the rule: exactly HTTP/1.0 or HTTP/1.1, one space, exactly three digits,
// then an optional reason. Versions such as "HTTP/2" or "ICY", a doubled space, and codes with two
// or four digits or a letter all give no status line.
TEST(StatusLine, CodeAndReason)
{
    struct {
        const char *head;
        int code; // 0: not a status line
        const char *reason;
    } cases[] = {
        {"HTTP/1.1 404 Not Found\r\nServer: x", 404, "Not Found"},
        {"HTTP/1.0 200 OK", 200, "OK"},
        {"HTTP/1.1 204", 204, ""},
        {"HTTP/1.1 302 \r\nLocation: /a", 302, ""},
        {"HTTP/1.1 2000 OK", 0, ""},
        {"HTTP/1.1 20 OK", 0, ""},
        {"HTTP/1.1 2x0 OK", 0, ""},
        {"HTTP/1.1  200 OK", 0, ""},
        {"HTTP/2 200 OK", 0, ""},
        {"ICY 200 OK", 0, ""},
        {"HTTP/1.0\r\n", 0, ""},
        {"", 0, ""},
    };
    for (const auto &c : cases) {
        const std::optional<http::StatusLine> status = http::statusLineOf(c.head);
        // A missing StatusLine counts as code 0, so one column of expectations covers both
        // accepted and rejected lines.
        EXPECT_EQ(status ? status->code : 0, c.code) << c.head;
        // A trailing space before the line end, as in "302 \r\n", leaves an empty reason.
        if (status) {
            EXPECT_EQ(status->reason, c.reason) << c.head;
        }
    }
}

// Chunked wins over Content-Length under both rules. Only lenient accepts another coding before
// chunked, repeated differing lengths (it keeps the first) and the very large length. Only strict
// accepts the repeated list "3, 3" as 3.
TEST(BodyFraming, LenientAndStrictRulesOnTheSameHeads)
{
    using Kind = http::BodyFraming::Kind;
    struct Expected {
        Kind kind;
        std::uint64_t length;
    };
    struct {
        const char *fields;
        Expected lenient, strict;
    } cases[] = {
        {"Content-Length: 1536", {Kind::Length, 1536}, {Kind::Length, 1536}},
        {"content-length:  7 ", {Kind::Length, 7}, {Kind::Length, 7}},
        {"", {Kind::UntilClose, 0}, {Kind::UntilClose, 0}},
        {"Transfer-Encoding: chunked\r\nContent-Length: 5", {Kind::Chunked, 0}, {Kind::Chunked, 0}},
        // What a watcher takes and a client that writes a file does not.
        {"Transfer-Encoding: gzip, chunked", {Kind::Chunked, 0}, {Kind::Invalid, 0}},
        {"Content-Length: 3\r\nContent-Length: 4", {Kind::Length, 3}, {Kind::Invalid, 0}},
        {"Content-Length: 9007199254740993", {Kind::Length, 9007199254740993}, {Kind::Invalid, 0}},
        {"Content-Length: 3, 3", {Kind::Invalid, 0}, {Kind::Length, 3}},
        {"Content-Length: 12abc", {Kind::Invalid, 0}, {Kind::Invalid, 0}},
        {"Content-Length: -5", {Kind::Invalid, 0}, {Kind::Invalid, 0}},
        {"X-Content-Length: 5", {Kind::UntilClose, 0}, {Kind::UntilClose, 0}},
    };
    for (const auto &c : cases) {
        // Each head has no terminating blank line, so the fields are read up to the string's end.
        const std::string head = std::string("HTTP/1.1 200 OK\r\n") + c.fields;
        // Every head is run through both rules, so each row checks the lenient and strict readings
        // side by side.
        for (const auto &[rules, expected] :
             {std::pair{http::FramingRules::Lenient, c.lenient}, std::pair{http::FramingRules::Strict, c.strict}}) {
            const http::BodyFraming f = http::bodyFramingOf(head, rules);
            const char *which = rules == http::FramingRules::Strict ? "strict" : "lenient";
            EXPECT_EQ(f.kind, expected.kind) << c.fields << ", " << which;
            if (f.kind == Kind::Length) {
                EXPECT_EQ(f.length, expected.length) << c.fields << ", " << which;
            }
            // The values field is filled only when the result is Invalid, and it is empty for
            // every accepted framing.
            EXPECT_EQ(f.values.empty(), f.kind != Kind::Invalid) << c.fields << ", " << which;
        }
    }
}

} // namespace
