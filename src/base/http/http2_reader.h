// HTTP/2 read from both ends of one connection: the client's preface, the
// frames of each direction, header blocks (with their CONTINUATION frames)
// decoded by nghttp2's HPACK inflater, one per direction since each
// direction's dynamic table spans the connection, and requests paired with
// their responses by stream id. Each request is handed on in HTTP/1.1's
// form, so the rules read it as they read a plain request.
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
    static constexpr std::size_t kLargestHeaderBlock = 256 * 1024;
    static constexpr std::size_t kLargestHeaderTable = 64 * 1024;
    static constexpr std::size_t kStreamsFollowed = 256;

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

    static constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

private:
    struct Side {
        bool fromClient = true;
        std::size_t prefaceLeft = 0;
        std::vector<std::uint8_t> frame; // a frame header, or a frame whose payload is needed whole
        std::uint32_t skipping = 0; // DATA payload bytes still to pass
        std::uint32_t dataStream = 0; // the stream those bytes belong to
        std::uint8_t padding = 0; // of that DATA frame, at its end
        std::vector<std::uint8_t> block; // a header block waiting for its CONTINUATION frames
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
    void onFrame(Side &side, std::uint8_t type, std::uint8_t flags, std::uint32_t stream, decoding::ByteView payload);
    void onHeaderBlock(Side &side, std::uint32_t stream, bool endsStream);
    void onData(Side &side, std::uint32_t stream, decoding::ByteView bytes);
    void endStream(std::uint32_t stream);
    Stream &streamOf(std::uint32_t id);
    void stop(Side &side);

    ExchangeSink &sink_;
    Side client_, server_;
    std::size_t bodyBytes_ = 0; // declared before the streams: their collectors count in it until they go
    std::unordered_map<std::uint32_t, Stream> streams_;
    std::list<std::uint32_t> byAge_;
};

} // namespace http
