// HTTP/2 read from both ends of one connection: the client's preface, the
// frames of each direction, header blocks (with their CONTINUATION frames)
// decoded by nghttp2's HPACK inflater, one per direction since each
// direction's dynamic table spans the connection, and requests paired with
// their responses by stream id. Each request is handed on in HTTP/1.1's
// form, so the rules read it as they read a plain request.
//
// Each direction is in one phase at a time, changed in one place. A frame
// of any kind between a header block's frames stops the direction (RFC 9113
// 6.10 makes it a connection error); so does a block that decodes to more
// than its bound, checked field by field as the inflater gives them, since
// a few bytes of table references can name megabytes. A response is
// reported only with its request: one whose stream is no longer followed is
// counted and let go.
#pragma once

#include "decoding/byte_view.h"
#include "http/exchange.h"
#include "http/response_collector.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct nghttp2_hd_inflater;

namespace http {

class Http2Reader {
public:
    static constexpr std::size_t kLargestHeaderBlock = 256 * 1024; // as sent
    static constexpr std::size_t kLargestDecodedBlock = 256 * 1024; // names and values as decoded
    static constexpr std::size_t kLargestHeaderTable = 64 * 1024;
    // Browsers allow a server 100 to 1,000 streams at once.
    static constexpr std::size_t kStreamsFollowed = 1024;

    explicit Http2Reader(ExchangeSink &sink);
    ~Http2Reader();
    Http2Reader(const Http2Reader &) = delete;
    Http2Reader &operator=(const Http2Reader &) = delete;

    void clientBytes(decoding::ByteView bytes) { read(client_, bytes); }
    void serverBytes(decoding::ByteView bytes) { read(server_, bytes); }
    void end();
    bool stopped() const { return client_.stopped || server_.stopped; }
    // Unfinished frames and header blocks, and the bodies kept of open responses.
    std::size_t heldBytes() const
    {
        return client_.frame.size() + server_.frame.size() + client_.block.size() + server_.block.size() + bodyBytes_;
    }
    // Streams let go to keep within kStreamsFollowed, and responses whose
    // request was no longer known.
    std::uint64_t streamsEvicted() const { return evicted_; }
    std::uint64_t responsesWithoutRequest() const { return unmatched_; }
    // The most any one header block decoded to: bounded, however it was built.
    std::size_t largestBlockDecoded() const { return largestDecoded_; }

    static constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

private:
    enum class Phase : std::uint8_t {
        Preface, // the client's connection preface
        FrameHeader, // the nine bytes of a frame's header (and a padded DATA frame's pad length)
        FramePayload, // a frame read whole: HEADERS, CONTINUATION, SETTINGS, ...
        DataPayload, // a DATA frame's payload, passed on as it comes, then its padding
        Skipping, // a frame not read, too large to hold, passed over
        Stopped,
    };
    struct Side {
        bool fromClient = true;
        Phase phase = Phase::FrameHeader;
        std::size_t prefaceLeft = 0;
        std::vector<std::uint8_t> frame; // a frame header, or a frame whose payload is needed whole
        std::uint32_t left = 0; // of a DATA or skipped frame's payload
        std::uint32_t dataStream = 0; // the stream a DATA frame's bytes belong to
        std::uint8_t padding = 0; // of that DATA frame, at its end
        bool dataEndsStream = false;
        // Inside a header block: its first frame came without END_HEADERS,
        // and only its CONTINUATION frames may follow.
        bool inBlock = false;
        std::vector<std::uint8_t> block; // the header block so far
        std::uint32_t blockStream = 0;
        bool blockIsPromise = false;
        bool blockEndsStream = false;
        nghttp2_hd_inflater *inflater = nullptr;
        bool stopped = false;
    };
    struct Stream {
        std::string request;
        std::unique_ptr<ResponseCollector> response;
        std::list<std::uint32_t>::iterator age;
    };

    void read(Side &side, decoding::ByteView bytes);
    void setPhase(Side &side, Phase phase);
    // The frame header is whole: where its payload goes.
    void onFrameHeader(Side &side);
    void onFrame(Side &side, std::uint8_t type, std::uint8_t flags, std::uint32_t stream, decoding::ByteView payload);
    void onHeaderBlock(Side &side, std::uint32_t stream, bool endsStream);
    void onData(Side &side, std::uint32_t stream, decoding::ByteView bytes);
    void endStream(std::uint32_t stream);
    // A request's stream, made when new (another is let go past the bound).
    Stream &requestStream(std::uint32_t id);
    void evictOne();
    void stop(Side &side);

    ExchangeSink &sink_;
    Side client_, server_;
    std::size_t bodyBytes_ = 0; // declared before the streams: their collectors count in it until they go
    std::unordered_map<std::uint32_t, Stream> streams_;
    std::list<std::uint32_t> byAge_;
    std::uint64_t evicted_ = 0, unmatched_ = 0;
    std::size_t largestDecoded_ = 0;
};

} // namespace http
