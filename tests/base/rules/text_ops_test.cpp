#include "rules/request_rules.h"
#include "rules/text_ops.h"

#include <gtest/gtest.h>

namespace {

TEST(TextOps, PositionsAreOneBasedAndCaseSensitive)
{
    EXPECT_EQ(rules::Pos("GET /a HTTP", "GET"), 1u);
    EXPECT_EQ(rules::Pos("GET /a HTTP", "HTTP"), 8u);
    EXPECT_EQ(rules::Pos("GET /a HTTP", "http"), 0u);
    // A search from position 3 in "abcabc" skips the "bc" at 2 and finds the one at 5. An empty
    // needle counts as not found.
    EXPECT_EQ(rules::Pos("abcabc", "bc", 3), 5u);
    EXPECT_EQ(rules::Pos("abc", ""), 0u);
    EXPECT_FALSE(rules::Contains("abc", ""));
    EXPECT_TRUE(rules::Contains("abc", "bc"));
    // Cut takes from the start position up to but not including the end position, so 2 to 5 of
    // "abcdef" is "bcd".
    EXPECT_EQ(rules::Cut("abcdef", 2, 5), "bcd");
    EXPECT_EQ(rules::Cut("abcdef", 3, 3), "");
    EXPECT_EQ(rules::Cut("abcdef", 0, 3), std::nullopt) << "a start of 0 is no position";
    EXPECT_EQ(rules::Cut("abcdef", 4, 3), std::nullopt) << "an end before the start";
}

// The value keeps its leading space. Only "Host:" with a capital H counts, and the first of two
// Host lines wins. With no Host line the value is the request line after "GET ", and a Host line
// with no CR LF gives nullopt.
TEST(TextOps, HostValue)
{
    struct {
        const char *text;
        std::optional<std::string> host;
    } cases[] = {
        {"GET /v.flv HTTP/1.1\r\nHost: H\r\n\r\n", " H"},
        {"GET /a.flv HTTP/1.1\r\n\r\n", "/a.flv HTTP/1.1"},
        {"GET /a.flv HTTP/1.1\r\nhost: h\r\n\r\n", "/a.flv HTTP/1.1"},
        {"GET /a.flv HTTP/1.1\r\nHost: cut-off", std::nullopt},
        {"GET /a.flv HTTP/1.1\r\nHost: a\r\nHost: b\r\n", " a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rules::HostValue(c.text), c.host) << c.text;
}

// Spaces are removed before CR LF pairs, so "a\r \nb" becomes a pair and is dropped. A tab, a lone
// CR and a lone LF survive.
TEST(TextOps, NormaliseLink)
{
    struct {
        const char *in;
        const char *out;
    } cases[] = {
        {" h/v.flv ", "http://h/v.flv"}, {"a b\r\nc", "http://abc"},
        {"a\r \nb", "http://ab"}, // spaces go first, then the CR LF they split
        {"a\rb\nc", "http://a\rb\nc"}, // lone CR and LF stay
        {"h\t/x", "http://h\t/x"},       {"hhttp://h/p.flv", "hhttp://h/p.flv"}, // "http://" anywhere: no prefix
    };
    for (const auto &c : cases)
        EXPECT_EQ(rules::NormaliseLink(c.in), c.out) << c.in;
}

TEST(RequestMatcher, LinksFromHostAndTarget)
{
    // The rule's colour and mp3 flag pass into every offer it makes.
    const rules::SiteRule rule{.label = "L", .colour = 7, .mp3 = true, .hostMarker = "Host:", .pathMarker = ".flv"};
    struct {
        const char *text;
        bool fired;
        std::optional<std::string> link;
    } cases[] = {
        {"GET /v.flv HTTP/1.1\r\nHost: H\r\n\r\n", true, "http://H/v.flv"},
        {"GET /a.flv HTTP/1.1\r\n\r\n", false, std::nullopt}, // no "Host:" marker at all
        {"GET http://H/p.flv HTTP/1.1\r\nHost: H\r\n\r\n", true, "Hhttp://H/p.flv"},
        {"GET /THE_HTTP_WAY/v.flv HTTP/1.1\r\nHost: H\r\n\r\n", true, "http://H/THE_"},
        {"GET /v.flv HTTP/1.1\r\nHost: H", true, std::nullopt}, // the host line never ends
        {"get /v.flv HTTP/1.1\r\nHost: H\r\n\r\n", false, std::nullopt},
        {"xGET /v.flv HTTP/1.1\r\nHost: H\r\n\r\n", false, std::nullopt},
    };
    for (const auto &c : cases) {
        const rules::MatchResult r = rules::MatchRequestRule(c.text, rule);
        EXPECT_EQ(r.fired, c.fired) << c.text;
        EXPECT_EQ(r.offer ? std::optional(r.offer->link) : std::nullopt, c.link) << c.text;
        if (r.offer) {
            EXPECT_EQ(r.offer->colour, 7u);
            EXPECT_EQ(r.offer->mp3, true);
            EXPECT_FALSE(r.offer->replay);
        }
    }
    // The no-"Host:" reading of the host value, with a host marker the text has.
    const rules::MatchResult noHost = rules::MatchRequestRule(
        "GET /a.flv HTTP/1.1\r\n\r\n", {.label = "L", .hostMarker = "GET", .pathMarker = ".flv"});
    ASSERT_TRUE(noHost.offer);
    EXPECT_EQ(noHost.offer->link, "http:///a.flvHTTP/1.1/a.flv");
}

TEST(RequestMatcher, ExtraMarkerAndReplay)
{
    // extraMarker must occur somewhere in the text: "absent" stops the rule, while "H\r\n" (the
    // Host value and its line end) lets it fire.
    const std::string text = "GET /v.flv HTTP/1.1\r\nHost: H\r\n\r\n";
    EXPECT_FALSE(rules::MatchRequestRule(
                     text, {.label = "L", .hostMarker = "Host:", .extraMarker = "absent", .pathMarker = ".flv"})
                     .fired);
    EXPECT_TRUE(rules::MatchRequestRule(
                    text, {.label = "L", .hostMarker = "Host:", .extraMarker = "H\r\n", .pathMarker = ".flv"})
                    .fired);
    // MatchReplayRule differs only in putting the whole request text into the offer's replay.
    const rules::MatchResult replay =
        rules::MatchReplayRule(text, {.label = "L", .hostMarker = "Host:", .pathMarker = ".flv"});
    ASSERT_TRUE(replay.offer);
    EXPECT_EQ(replay.offer->replay, text);
}

} // namespace
