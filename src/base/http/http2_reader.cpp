#include "http/http2_reader.h"

#include "http/message_head.h"

#include <nghttp2/nghttp2.h>

#include <algorithm>

namespace http {

namespace {

namespace frame {
constexpr std::uint8_t Data = 0x0;
constexpr std::uint8_t Headers = 0x1;
constexpr std::uint8_t ResetStream = 0x3;
constexpr std::uint8_t Settings = 0x4;
constexpr std::uint8_t PushPromise = 0x5;
constexpr std::uint8_t Continuation = 0x9;
} // namespace frame

namespace flag {
constexpr std::uint8_t EndStream = 0x1;
constexpr std::uint8_t Ack = 0x1;
constexpr std::uint8_t EndHeaders = 0x4;
constexpr std::uint8_t Padded = 0x8;
constexpr std::uint8_t Priority = 0x20;
} // namespace flag

constexpr std::size_t kFrameHeader = 9;
constexpr std::uint16_t kHeaderTableSize = 0x1;

std::uint32_t number(const std::uint8_t *p, std::size_t n)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value = value << 8 | p[i];
    return value;
}

// A field as the request text carries it: CR, LF and NUL, which no field
// may hold and which would start a line of their own in the text, become
// spaces.
void appendClean(std::string &out, const std::uint8_t *bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(bytes[i]);
        out += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
    }
}

} // namespace

Http2Reader::Http2Reader(ExchangeSink &sink) : sink_(sink)
{
    client_.fromClient = true;
    client_.prefaceLeft = kPreface.size();
    server_.fromClient = false;
    for (Side *side : {&client_, &server_})
        if (nghttp2_hd_inflate_new(&side->inflater) != 0)
            side->stopped = true;
}

Http2Reader::~Http2Reader()
{
    for (Side *side : {&client_, &server_})
        if (side->inflater)
            nghttp2_hd_inflate_del(side->inflater);
}

void Http2Reader::stop(Side &side)
{
    side.stopped = true;
    side.frame.clear();
    side.block.clear();
}

void Http2Reader::read(Side &side, decoding::ByteView bytes)
{
    while (!bytes.empty() && !side.stopped) {
        if (side.prefaceLeft > 0) {
            const std::size_t at = kPreface.size() - side.prefaceLeft;
            const std::size_t n = std::min(side.prefaceLeft, bytes.size());
            if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), kPreface.begin() + at))
                return stop(side);
            side.prefaceLeft -= n;
            bytes = bytes.subspan(n);
            continue;
        }
        if (side.skipping > 0) {
            // A DATA frame's payload: its data, then its padding.
            const std::size_t n = std::min<std::size_t>(side.skipping, bytes.size());
            const std::size_t dataLeft = side.skipping > side.padding ? side.skipping - side.padding : 0;
            onData(side, side.dataStream, bytes.first(std::min(n, dataLeft)));
            side.skipping -= static_cast<std::uint32_t>(n);
            bytes = bytes.subspan(n);
            if (side.skipping == 0 && side.block.empty() && side.blockEndsStream && side.dataStream != 0) {
                side.blockEndsStream = false;
                endStream(side.dataStream);
            }
            continue;
        }
        // The frame header, and for DATA its pad length.
        std::size_t wanted = kFrameHeader;
        if (side.frame.size() >= kFrameHeader && side.frame[3] == frame::Data && (side.frame[4] & flag::Padded))
            wanted = kFrameHeader + 1;
        if (side.frame.size() < kFrameHeader) {
            const std::size_t n = std::min(kFrameHeader - side.frame.size(), bytes.size());
            side.frame.insert(side.frame.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            bytes = bytes.subspan(n);
            continue;
        }
        const std::uint32_t length = number(side.frame.data(), 3);
        const std::uint8_t type = side.frame[3];
        const std::uint8_t flags = side.frame[4];
        const std::uint32_t stream = number(side.frame.data() + 5, 4) & 0x7FFFFFFF;
        if (type == frame::Data) {
            if (side.frame.size() < wanted) {
                if (length == 0)
                    return stop(side);
                side.frame.push_back(bytes[0]);
                bytes = bytes.subspan(1);
                continue;
            }
            const std::uint32_t padLength = wanted > kFrameHeader ? side.frame[kFrameHeader] : 0;
            const std::uint32_t rest = length - (wanted - kFrameHeader);
            if (padLength > rest)
                return stop(side);
            side.frame.clear();
            side.skipping = rest;
            side.padding = static_cast<std::uint8_t>(padLength);
            side.dataStream = stream;
            side.blockEndsStream = (flags & flag::EndStream) != 0;
            if (rest == 0 && side.blockEndsStream) {
                side.blockEndsStream = false;
                endStream(stream);
            }
            continue;
        }
        const bool carriesHeaders = type == frame::Headers || type == frame::Continuation || type == frame::PushPromise;
        if (length > kLargestHeaderBlock) {
            if (carriesHeaders)
                return stop(side); // the header table could no longer be followed
            side.frame.clear();
            side.skipping = length;
            side.padding = 0;
            side.dataStream = 0;
            continue;
        }
        const std::size_t missing = kFrameHeader + length - side.frame.size();
        const std::size_t n = std::min(missing, bytes.size());
        side.frame.insert(side.frame.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
        if (side.frame.size() == kFrameHeader + length) {
            std::vector<std::uint8_t> whole;
            whole.swap(side.frame);
            onFrame(side, type, flags, stream, decoding::ByteView(whole).subspan(kFrameHeader));
        }
    }
}

void Http2Reader::onFrame(Side &side, std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                          decoding::ByteView payload)
{
    // A header block is one unit: nothing may come between its frames.
    if (!side.block.empty() || side.blockStream != 0) {
        if (type != frame::Continuation || stream != side.blockStream)
            return stop(side);
        if (side.block.size() + payload.size() > kLargestHeaderBlock)
            return stop(side);
        side.block.insert(side.block.end(), payload.begin(), payload.end());
        if (flags & flag::EndHeaders)
            onHeaderBlock(side, stream, side.blockEndsStream);
        return;
    }
    switch (type) {
    case frame::Headers:
    case frame::PushPromise: {
        std::size_t padLength = 0;
        if (flags & flag::Padded) {
            if (payload.empty())
                return stop(side);
            padLength = payload[0];
            payload = payload.subspan(1);
        }
        const std::size_t skip = type == frame::PushPromise ? 4 : ((flags & flag::Priority) ? 5 : 0);
        if (payload.size() < skip + padLength)
            return stop(side);
        payload = payload.subspan(skip, payload.size() - skip - padLength);
        side.block.assign(payload.begin(), payload.end());
        side.blockStream = stream;
        side.blockIsPromise = type == frame::PushPromise;
        side.blockEndsStream = type == frame::Headers && (flags & flag::EndStream);
        if (flags & flag::EndHeaders)
            onHeaderBlock(side, stream, side.blockEndsStream);
        else if (stream == 0)
            return stop(side);
        return;
    }
    case frame::Continuation:
        return stop(side); // without a header block to continue
    case frame::Settings: {
        if (flags & flag::Ack)
            return;
        // The table size a side allows bounds what the other side's encoder
        // uses: the inflater of the other direction follows it.
        Side &other = side.fromClient ? server_ : client_;
        for (std::size_t at = 0; at + 6 <= payload.size(); at += 6)
            if (number(payload.data() + at, 2) == kHeaderTableSize && other.inflater)
                nghttp2_hd_inflate_change_table_size(
                    other.inflater, std::min<std::size_t>(number(payload.data() + at + 2, 4), kLargestHeaderTable));
        return;
    }
    case frame::ResetStream:
        endStream(stream);
        return;
    default:
        return;
    }
}

void Http2Reader::onHeaderBlock(Side &side, std::uint32_t stream, bool endsStream)
{
    std::vector<std::uint8_t> block;
    block.swap(side.block);
    side.blockStream = 0;
    const bool promise = side.blockIsPromise;
    side.blockIsPromise = false;
    side.blockEndsStream = false;

    std::string method, path, authority, host, status, fields;
    const std::size_t largestText = kLargestHeaderBlock;
    decoding::ByteView in(block);
    for (;;) {
        nghttp2_nv field;
        int inflateFlags = 0;
        const ssize_t used = nghttp2_hd_inflate_hd2(side.inflater, &field, &inflateFlags, in.data(), in.size(), 1);
        if (used < 0)
            return stop(side);
        in = in.subspan(static_cast<std::size_t>(used));
        if (inflateFlags & NGHTTP2_HD_INFLATE_EMIT) {
            const std::string_view name(reinterpret_cast<const char *>(field.name), field.namelen);
            std::string value;
            appendClean(value, field.value, field.valuelen);
            if (name == ":method")
                method = value;
            else if (name == ":path")
                path = value;
            else if (name == ":authority")
                authority = value;
            else if (name == ":status")
                status = value;
            else if (!name.starts_with(':') && fields.size() + name.size() + value.size() < largestText
                     && !(name == "host" && side.fromClient)) {
                // Table references may expand a small block a great deal:
                // the text is bounded, the inflating goes on.
                std::string cleanName;
                appendClean(cleanName, field.name, field.namelen);
                fields += canonicalName(cleanName) + ": " + value + "\r\n";
            } else if (name == "host") {
                host = value;
            }
        }
        if (inflateFlags & NGHTTP2_HD_INFLATE_FINAL) {
            nghttp2_hd_inflate_end_headers(side.inflater);
            break;
        }
        if (!(inflateFlags & NGHTTP2_HD_INFLATE_EMIT) && in.empty())
            break;
    }
    // A request without :authority (as HTTP/1.1 turned into HTTP/2 may
    // send it) names its host in Host.
    if (authority.empty())
        authority = host;
    if (promise)
        return; // pushed: the browser asked for nothing

    if (side.fromClient) {
        if (!method.empty()) {
            std::string text = method + ' ' + (path.empty() ? "/" : path) + " HTTP/1.1\r\n";
            if (!authority.empty())
                text += "Host: " + authority + "\r\n";
            text += fields + "\r\n";
            sink_.request(text);
            streamOf(stream).request = std::move(text);
        }
    } else if (!status.empty() && !status.starts_with('1')) {
        Stream &s = streamOf(stream);
        Response response;
        response.status = std::atoi(status.c_str());
        response.head = "HTTP/1.1 " + status + "\r\n" + fields + "\r\n";
        response.contentType = mediaType(fieldValue(response.head, "Content-Type").value_or(""));
        response.contentLength = std::string(fieldValue(response.head, "Content-Length").value_or(""));
        response.contentRange = std::string(fieldValue(response.head, "Content-Range").value_or(""));
        response.contentEncoding = std::string(fieldValue(response.head, "Content-Encoding").value_or(""));
        response.request = s.request;
        if (!s.response)
            s.response = std::make_unique<ResponseCollector>(bodyBytes_);
        s.response->start(std::move(response), sink_);
    }
    if (endsStream)
        endStream(stream);
}

void Http2Reader::onData(Side &side, std::uint32_t stream, decoding::ByteView bytes)
{
    if (side.fromClient || stream == 0 || bytes.empty())
        return;
    const auto at = streams_.find(stream);
    if (at != streams_.end() && at->second.response)
        at->second.response->body(bytes, sink_);
}

void Http2Reader::endStream(std::uint32_t stream)
{
    const auto at = streams_.find(stream);
    if (at == streams_.end())
        return;
    if (at->second.response && at->second.response->open()) {
        at->second.response->end(sink_);
        // The request side may still be open only for a request body.
    }
    if (at->second.response && !at->second.response->open()) {
        byAge_.erase(at->second.age);
        streams_.erase(at);
    }
}

Http2Reader::Stream &Http2Reader::streamOf(std::uint32_t id)
{
    auto [at, inserted] = streams_.try_emplace(id);
    if (inserted) {
        byAge_.push_back(id);
        at->second.age = std::prev(byAge_.end());
        if (streams_.size() > kStreamsFollowed) {
            const std::uint32_t oldest = byAge_.front();
            byAge_.pop_front();
            auto gone = streams_.find(oldest);
            if (gone->second.response)
                gone->second.response->end(sink_);
            streams_.erase(gone);
            at = streams_.find(id);
        }
    }
    return at->second;
}

void Http2Reader::end()
{
    for (auto &[id, stream] : streams_)
        if (stream.response)
            stream.response->end(sink_);
    streams_.clear();
    byAge_.clear();
}

} // namespace http
