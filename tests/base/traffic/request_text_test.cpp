/*
 * Checks how a captured frame becomes the request text that the rules read. requestTextOf converts
 * the frame to text from requestSearchStart onward and cuts it at the first GET. It gives nothing
 * for text without a GET, for the own-traffic header and for requests to the configured update
 * host. The local reference spells that definition out, and the randomized tests hold
 * requestTextOf to it. The GetSearch test holds findGet and every search from
 * getSearchesOnThisProcessor to a byte-by-byte reference. The remaining tests check that header
 * bytes do not hide a TCP payload on any link type, and that a 303 response reaches
 * processRequestText only behind a GET.
 */
#include "support/capture_files.h"
#include "support/packet_builder.h"
#include "support/rule_fakes.h"
#include "traffic/get_search.h"
#include "traffic/request_text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Ethernet, IPv4 and TCP around the payload: the header tests patch it at fixed offsets and expect
// the payload to start at byte 54.
Bytes frameWith(const std::string &payload)
{
    return testsupport::tcpFrame(payload);
}

// Gives an empty optional when requestTextOf refuses the frame. The default update host is what
// makes the update host case screened; passing an empty host screens nothing, which the
// comparisons with reference rely on.
std::optional<std::string> requestText(const Bytes &frame, const std::string &updateHost = "update.example")
{
    std::string text;
    if (!traffic::requestTextOf(frame, decoding::linktype::Ethernet, traffic::OwnHost::from(updateHost), text))
        return std::nullopt;
    return text;
}

// The definition, spelled out: the frame as text from where the search
// starts, cut at its first GET.
std::optional<std::string> reference(const Bytes &frame)
{
    // The text is searched after conversion, so bytes the conversion leaves out can split a GET
    // and it still matches, as the zero-byte case below shows.
    const std::string text = decoding::FrameToText(
        decoding::ByteView(frame).subspan(traffic::requestSearchStart(frame, decoding::linktype::Ethernet)));
    const auto get = text.find("GET");
    if (get == std::string::npos)
        return std::nullopt;
    return text.substr(get);
}

TEST(RequestText, CutAtTheFirstGet)
{
    const std::string req = request("h.example", "/a.flv");
    struct {
        const char *why;
        Bytes frame;
        std::optional<std::string> text;
    } cases[] = {
        {"a plain request", frameWith(req), req},
        {"zero bytes inside the word",
         frameWith(std::string("G\0E\xEC"
                               "T /x",
                               8)),
         "GET /x"},
        {"GET in the middle of a body", frameWith("HTTP/1.1 200 OK\r\n\r\nbody GET more"), "GET more"},
        {"lower case only", frameWith("get /a.flv HTTP/1.1\r\n"), std::nullopt},
        {"no request at all", frameWith("just data"), std::nullopt},
        {"C0 80 before the GET ends the text", frameWith("x\xC0\x80GET /a"), std::nullopt},
        {"C0 80 after the GET ends the request", frameWith("GET /a\xC0\x80 tail"), "GET /a"},
        {"GE at the very end", frameWith("GE"), std::nullopt},
        {"own traffic header", frameWith(req + "Demon: Quillbox#id52840\r\n"), std::nullopt},
        {"update host", frameWith(request("update.example", "/updates.php")), std::nullopt},
        {"empty frame", Bytes{}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(requestText(c.frame), c.text) << c.why;
    EXPECT_EQ(requestText(frameWith(request("update.example", "/a.flv")), ""), request("update.example", "/a.flv"))
        << "an empty update host screens nothing";
}

// The update server's own traffic is its host and port as configured: other
// servers on the same host, or the name anywhere else, are not.
TEST(RequestText, TheUpdateServerByHostAndPort)
{
    // The expected screening needs both the configured host and the port to match the Host header.
    // Names compare without regard to case, and a missing port on either side counts as 80.
    // Bracketed IPv6 hosts compare with their port.
    struct {
        const char *own;
        const char *host;
        bool screened;
    } cases[] = {
        {"127.0.0.1:8080", "127.0.0.1:8080", true},
        {"127.0.0.1:8080", "127.0.0.1:9000", false},
        {"127.0.0.1:8080", "127.0.0.1", false},
        {"update.example", "update.example", true},
        {"update.example", "UPDATE.Example:80", true},
        {"update.example", "update.example:8080", false},
        {"update.example", "www.update.example", false},
        {"update.example:80", "update.example", true},
        {"[::1]:8080", "[::1]:8080", true},
        {"[::1]:8080", "[::1]:8081", false},
    };
    // A screened request gives no text, so the negated optional is true exactly when the request
    // was screened.
    for (const auto &c : cases)
        EXPECT_EQ(!requestText(frameWith(request(c.host, "/a.flv")), c.own), c.screened) << c.own << " " << c.host;
    EXPECT_TRUE(requestText(frameWith(request("media.example", "/a.flv", "Referer: http://update.example/\r\n"))))
        << "the name elsewhere in the request does not make it our own";
}

TEST(RequestText, MatchesTheDefinitionOnRandomFrames)
{
    // A fixed seed repeats the same frames on every run. The palette makes G, E, T, zero, 0xEC, C0
    // and 80 bytes common, so near misses and split words turn up often.
    std::mt19937 random(11);
    const std::uint8_t palette[] = {'G', 'E', 'T', 0x00, 0xEC, 0xC0, 0x80, ' '};
    for (int round = 0; round < 5000; ++round) {
        // Frames are 0 to 39 bytes long, so empty ones occur too; three bytes in four come from
        // the palette and the rest are uniform.
        Bytes frame(random() % 40);
        for (auto &b : frame)
            b = random() % 4 ? palette[random() % 8] : static_cast<std::uint8_t>(random());
        ASSERT_EQ(requestText(frame, ""), reference(frame)) << "round " << round;
    }
}

TEST(RequestText, LargeAndGarbageFrames)
{
    // With no E after any G, the search runs through all 64 KiB and finds nothing.
    Bytes big(65536, 0x47); // 'G' everywhere, never followed by E T
    EXPECT_EQ(requestText(big), std::nullopt);
    const std::string tail = "GET /end.flv HTTP/1.1\r\n";
    // The request overwrites the frame's last bytes, so the expected text is the tail alone.
    std::copy(tail.begin(), tail.end(), big.end() - static_cast<long>(tail.size()));
    EXPECT_EQ(requestText(big), tail);

    std::mt19937 random(3);
    // 1514 bytes is a full-size Ethernet frame, filled with uniform bytes for 200 rounds from a
    // fixed seed.
    Bytes garbage(1514);
    for (int round = 0; round < 200; ++round) {
        for (auto &b : garbage)
            b = static_cast<std::uint8_t>(random());
        EXPECT_EQ(requestText(garbage, ""), reference(garbage));
    }
}

// An IP id, a checksum or a TCP option holding C0 80 would end the frame's
// text before its request: for Ethernet/IPv4/TCP frames the search starts at
// the TCP payload. Other frames keep the whole-frame text.
TEST(RequestText, HeaderBytesDoNotHideTheRequest)
{
    const std::string req = request("h.example", "/a.flv");
    // Returns the standard test frame with single bytes overwritten at the given frame offsets.
    auto patched = [&](std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
        Bytes f = frameWith(req);
        for (auto [at, value] : bytes)
            f[at] = value;
        return f;
    };
    // These are offsets in the Ethernet/IPv4/TCP frame. Bytes 18 and 19 are the IP id, 24 and 25
    // the IP checksum, and 39 and 40 lie in the TCP sequence number. Byte 23 is the IP protocol,
    // where 17 means UDP; 20 and 21 set a nonzero fragment offset; 12 and 13 are the ethertype.
    struct {
        const char *why;
        Bytes frame;
        std::optional<std::string> text;
    } cases[] = {
        {"IP id C0 80", patched({{18, 0xC0}, {19, 0x80}}), req},
        {"IP checksum C0 80", patched({{24, 0xC0}, {25, 0x80}}), req},
        {"TCP sequence number C0 80", patched({{39, 0xC0}, {40, 0x80}}), req},
        {"UDP frame: the whole frame counts", patched({{23, 17}, {18, 0xC0}, {19, 0x80}}), std::nullopt},
        {"a later fragment: the whole frame counts", patched({{20, 0x00}, {21, 0x10}, {18, 0xC0}, {19, 0x80}}),
         std::nullopt},
        {"IPv6 ethertype: the whole frame counts", patched({{12, 0x86}, {13, 0xDD}, {18, 0xC0}, {19, 0x80}}),
         std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(requestText(c.frame), c.text) << c.why;
    // The payload starts after 14 bytes of Ethernet, 20 of IPv4 and 20 of TCP.
    EXPECT_EQ(traffic::requestSearchStart(frameWith(req), decoding::linktype::Ethernet), 54u);
    Bytes shortFrame = frameWith("GET /a");
    // Byte 46 holds the TCP data offset. 0xF0 claims 15 words, or 60 bytes, so the header would
    // run to byte 94 of a 60-byte frame and the search falls back to the whole frame.
    shortFrame[46] = 0xF0; // a TCP header of 60 bytes in a frame of 60
    EXPECT_EQ(traffic::requestSearchStart(shortFrame, decoding::linktype::Ethernet), 0u)
        << "a data offset past the frame's end";
    // No byte of this frame's headers ends the text, so the GET is still found when the search
    // starts at byte 0.
    EXPECT_EQ(requestText(shortFrame), "GET /a");
}

// The same on every link type a capture gives: Linux cooked (what "-i any"
// gives), VLAN tags, IPv6. The segment's sequence number holds C0 80.
TEST(RequestText, HeaderBytesHideNoRequestOnAnyLinkType)
{
    const std::string req = request("h.example", "/a.flv");
    const testsupport::Bytes payload(req.begin(), req.end());
    // Link types are the capture's numbers: 1 is Ethernet with the listed VLAN tags, 113 is Linux
    // cooked and 276 is Linux cooked v2. The sequence number 0xC0800000 puts C0 80 into every
    // frame's TCP header.
    struct {
        const char *why;
        testsupport::Framing framing;
        const char *from, *to;
    } cases[] = {
        {"Ethernet, IPv4", {1, {}}, "192.0.2.1", "192.0.2.2"},
        {"Ethernet, VLAN tag, IPv4", {1, {0x0C80}}, "192.0.2.1", "192.0.2.2"},
        {"Ethernet, two VLAN tags, IPv6", {1, {7, 0xC080}}, "2001:db8::1", "2001:db8::2"},
        {"Ethernet, IPv6", {1, {}}, "2001:db8::1", "2001:db8::2"},
        {"Linux cooked, IPv4", {113, {}}, "192.0.2.1", "192.0.2.2"},
        {"Linux cooked, IPv6", {113, {}}, "2001:db8::1", "2001:db8::2"},
        {"Linux cooked v2, IPv4", {276, {}}, "192.0.2.1", "192.0.2.2"},
    };
    for (const auto &c : cases) {
        const Bytes frame =
            testsupport::tcpSegment(c.framing, {c.from, 40000}, {c.to, 80}, 0xC0800000, testsupport::kAck, payload);
        std::string text;
        EXPECT_TRUE(traffic::requestTextOf(frame, c.framing.linkType, {}, text)) << c.why;
        EXPECT_EQ(text, req) << c.why;
    }
}

// Every way of the search this processor has against the definition, with
// the word placed across every block boundary, at the frame's end, and split
// by dropped bytes.
TEST(GetSearch, EveryWayFindsTheFirstGetOfTheText)
{
    // This is findGet's contract: the frame offset of the first G whose remaining bytes convert to
    // text starting with GET, or the frame's size when there is none.
    auto referenceIndex = [](const Bytes &frame) {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            if (frame[i] != 'G')
                continue;
            std::string rest = decoding::FrameToText(decoding::ByteView(frame).subspan(i));
            if (rest.starts_with("GET"))
                return i;
        }
        return frame.size();
    };
    std::vector<Bytes> frames;
    // The words are plain, split by a zero byte or by two 0xEC bytes, or placed behind a false
    // start whose first G does not begin the match.
    const std::string words[] = {"GET", std::string("G\0ET", 4),
                                 std::string("GE\xEC\xEC"
                                             "T",
                                             5),
                                 "GGET", "GEGET"};
    // Sizes around 32, 64 and 128 put the word across block boundaries, and every offset is tried.
    // In the 1514-byte frame only every 97th offset is used, to keep the count down.
    for (std::size_t size : {0u, 1u, 3u, 31u, 32u, 33u, 34u, 63u, 64u, 65u, 66u, 100u, 127u, 128u, 129u, 1514u})
        for (const std::string &word : words)
            for (std::size_t at = 0; at + word.size() <= size; at += (size > 200 ? 97 : 1)) {
                Bytes f(size, 'x');
                std::copy(word.begin(), word.end(), f.begin() + static_cast<long>(at));
                frames.push_back(f);
            }
    std::mt19937 random(5);
    const std::uint8_t palette[] = {'G', 'E', 'T', 0x00, 0xEC, 'x'};
    for (int round = 0; round < 20000; ++round) {
        Bytes f(random() % 200);
        for (auto &b : f)
            b = random() % 3 ? palette[random() % 6] : static_cast<std::uint8_t>(random());
        frames.push_back(f);
    }
    for (const Bytes &f : frames) {
        const std::size_t expected = referenceIndex(f);
        ASSERT_EQ(traffic::findGet(f), expected) << testing::PrintToString(f);
        for (const traffic::GetSearch &way : traffic::getSearchesOnThisProcessor())
            ASSERT_EQ(way.find(f), expected) << way.name << ": " << testing::PrintToString(f);
    }
}

// The 303 rule sees the response only when a GET stands before it in the
// same frame, since the request text starts at the first GET.
TEST(RequestText, RedirectRuleNeedsAGetBeforeTheStatusLine)
{
    const rules::RuleTable table(testPatterns());
    FixedSwitches switches(1, 0, 0);
    const std::string response =
        "HTTP/1.1 303 See Other\r\nLocation: http://cache.video.example/get_video?video_id=q\r\n\r\n";
    // The response alone must open nothing; behind a GET in the same payload it must open one.
    for (const auto &[payload, expected] :
         {std::pair{response, 0u}, {"GET /watch HTTP/1.1\r\nHost: a\r\n\r\n" + response, 1u}}) {
        RecordingRegistry registry;
        std::string text;
        // A payload without a GET gives no request text, so the rules never see it.
        if (traffic::requestTextOf(frameWith(payload), decoding::linktype::Ethernet, {}, text))
            rules::processRequestText(text, table, switches, registry);
        EXPECT_EQ(registry.opened.size(), expected);
    }
}

} // namespace
