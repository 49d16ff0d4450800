// The decrypting side of the monitor under hostile bytes: the flow table
// with reassembly and the record layer (driven by a script of segments and
// a key log, both from the input), and the HTTP/1 and HTTP/2 readers on
// their own. Small bounds, checked after every step.
#include "http/content_coding.h"
#include "http/http1_reader.h"
#include "http/http2_reader.h"
#include "media/classification.h"
#include "media/dash_manifest.h"
#include "media/hls_playlist.h"
#include "media/stream_tracker.h"
#include "traffic/http_flows.h"

#include <cstdlib>
#include <string_view>
#include <type_traits>

namespace {

struct Discard : traffic::HttpFlows::Sink, http::ExchangeSink {
    void request(std::string_view text) override { bytes += text.size(); }
    void response(const http::Response &r) override
    {
        if (r.body.size() > http::kLargestManifest)
            std::abort();
        bytes += r.head.size();
    }
    void response(const http::Response &r, bool) override { response(r); }
    std::size_t bytes = 0;
};

constexpr traffic::HttpFlows::Limits kLimits{
    .connections = 4, .heldPerDirection = 8192, .totalBytes = 65536, .idleMs = 1000, .secretsWaitMs = 500};

// Input: mode byte; for the flow table a key log up to an empty line, then
// segments of [flags: bit 0 from the server, bit 1 FIN, bit 2 RST, bits 4-5
// which client port][sequence delta, 2 bytes][length, 2 bytes][bytes].
void flows(std::string_view input)
{
    tls::KeyLog keys(16);
    const std::size_t end = input.find("\n\n");
    std::string_view log = input.substr(0, end);
    while (!log.empty()) {
        const std::size_t line = log.find('\n');
        keys.addLine(log.substr(0, line));
        log = line == std::string_view::npos ? std::string_view() : log.substr(line + 1);
    }
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 2);

    Discard sink;
    std::int64_t now = 0;
    traffic::HttpFlows table(keys, sink, kLimits, [&] { return now; }, {.tls = true, .plain = true});
    static const std::uint8_t client[4] = {192, 0, 2, 1}, server[4] = {198, 51, 100, 2};
    std::uint32_t sequence[2][4] = {{1000, 1000, 1000, 1000}, {5000, 5000, 5000, 5000}};
    while (input.size() >= 5) {
        const auto flags = static_cast<std::uint8_t>(input[0]);
        const std::size_t length = std::min<std::size_t>(
            static_cast<std::uint8_t>(input[3]) << 8 | static_cast<std::uint8_t>(input[4]), input.size() - 5);
        const int side = flags & 1, port = (flags >> 4) & 3;
        const auto delta =
            static_cast<std::int16_t>(static_cast<std::uint8_t>(input[1]) << 8 | static_cast<std::uint8_t>(input[2]));
        decoding::TransportFrame frame;
        frame.sourceAddress = side ? server : client;
        frame.destinationAddress = side ? client : server;
        frame.sourcePort = side ? 443 : static_cast<std::uint16_t>(40000 + port);
        frame.destinationPort = side ? static_cast<std::uint16_t>(40000 + port) : 443;
        frame.sequence = sequence[side][port] + static_cast<std::uint32_t>(delta);
        frame.acknowledgement = sequence[1 - side][port];
        frame.tcpFlags = static_cast<std::uint8_t>(decoding::TransportFrame::kAck | ((flags & 2) ? 1 : 0)
                                                   | ((flags & 4) ? decoding::TransportFrame::kReset : 0));
        frame.payload = {reinterpret_cast<const std::uint8_t *>(input.data() + 5), length};
        if (delta == 0)
            sequence[side][port] += static_cast<std::uint32_t>(length);
        table.read(frame);
        if (flags & 8) {
            now += 300;
            table.keysChanged();
            table.expire();
        }
        if (table.connections() > kLimits.connections
            || table.heldBytes()
                   > kLimits.totalBytes + 2 * kLimits.heldPerDirection + 2 * tls::Connection::kLargestRecord)
            std::abort();
        input.remove_prefix(5 + length);
    }
    table.finish();
    if (table.connections() != 0 || table.heldBytes() != 0)
        std::abort();
}

template <typename Reader> void readHttp(std::string_view input)
{
    Discard sink;
    Reader reader(sink);
    // Alternating pieces: [side][length][bytes].
    while (input.size() >= 2) {
        const bool fromClient = (input[0] & 1) == 0;
        const std::size_t length =
            std::min<std::size_t>(static_cast<std::uint8_t>(input[1]) * 16 + 1, input.size() - 2);
        const decoding::ByteView bytes(reinterpret_cast<const std::uint8_t *>(input.data() + 2), length);
        fromClient ? reader.clientBytes(bytes) : reader.serverBytes(bytes);
        input.remove_prefix(2 + length);
    }
    // The work a header block may cause is bounded, however it is built.
    if constexpr (std::is_same_v<Reader, http::Http2Reader>)
        if (reader.largestBlockDecoded() > http::Http2Reader::kLargestDecodedBlock + 1)
            std::abort();
    reader.end();
}

// A response body under each content coding, classed: the decoders on
// hostile bytes, bounded in what they give.
void classifyBody(std::string_view input)
{
    if (input.empty())
        return;
    static const char *const kCodings[] = {"gzip", "deflate", "br", "zstd", "gzip, br", "identity"};
    http::Response response;
    response.status = 200;
    response.request = "GET /a.m3u8 HTTP/1.1\r\nSec-Fetch-Dest: video\r\n\r\n";
    response.contentEncoding = kCodings[static_cast<std::uint8_t>(input[0]) % std::size(kCodings)];
    response.wholeBody = (input[0] & 0x80) != 0;
    response.body = std::string(input.substr(1));
    media::classify(response);
    // The manifest readers on the same bytes, as they stand.
    media::parseHls(response.body, "https://h.test/a/b.m3u8");
    // Reading a manifest makes no segment, whatever it says; the tracker
    // reads every one the browser fetches.
    const std::uint64_t made = media::dashSegmentsMade();
    if (const auto dash = media::parseDash(response.body, "https://h.test/a/b.mpd")) {
        media::StreamTracker tracker;
        response.contentType = "application/dash+xml";
        tracker.read(response, true);
        if (media::dashSegmentsMade() != made)
            std::abort();
        // Making them is bounded per representation (a saver makes those of
        // two at most).
        if (!dash->adaptations.empty() && !dash->adaptations.front().representations.empty()
            && media::dashSegments(dash->adaptations.front().representations.front()).size()
                   > media::DashManifest::kMostSegments)
            std::abort();
    }
    if (const auto decoded = http::decodeContent(response.contentEncoding, response.body, 4096);
        decoded && decoded->size() > 4096)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 3:
        classifyBody(input);
        break;
    case 0:
        flows(input);
        break;
    case 1:
        readHttp<http::Http2Reader>(input);
        break;
    case 2:
        readHttp<http::Http1Reader>(input);
        break;
    }
    return 0;
}
