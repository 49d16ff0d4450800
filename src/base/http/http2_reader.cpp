/*
 * Follows HTTP/2 framing on both directions of one connection and turns each request and response
 * header block into HTTP/1.1-style text. read splits bytes into frames per Side. DATA payloads are
 * streamed to onData without buffering; other frames are gathered whole, up to
 * kLargestHeaderBlock, and passed to onFrame. Header blocks, possibly spread over CONTINUATION
 * frames, are decoded by an nghttp2 HPACK inflater kept per direction. Requests create entries in
 * streams_ through requestStream; server headers start a ResponseCollector on the matching entry,
 * DATA feeds it and endStream ends it.
 */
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
// EndStream and Ack share bit 0x1; which one it means depends on the frame type.
constexpr std::uint8_t EndStream = 0x1;
constexpr std::uint8_t Ack = 0x1;
constexpr std::uint8_t EndHeaders = 0x4;
constexpr std::uint8_t Padded = 0x8;
constexpr std::uint8_t Priority = 0x20;
} // namespace flag

// Every frame starts with a 9-byte header: a 24-bit length, the type, the flags, then a 31-bit
// stream id after one reserved bit.
constexpr std::size_t kFrameHeader = 9;
// The identifier of SETTINGS_HEADER_TABLE_SIZE.
constexpr std::uint16_t kHeaderTableSize = 0x1;

// Big-endian over n bytes: {0x00, 0x01, 0x02} with n = 3 gives 258.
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
    // Only the client side sends a connection preface, kPreface, before its frames.
    client_.prefaceLeft = kPreface.size();
    client_.phase = Phase::Preface;
    server_.fromClient = false;
    // A side whose inflater cannot be made is stopped at once, since its header blocks could not
    // be decoded.
    for (Side *side : {&client_, &server_})
        if (nghttp2_hd_inflate_new(&side->inflater) != 0)
            stop(*side);
}

Http2Reader::~Http2Reader()
{
    for (Side *side : {&client_, &server_})
        if (side->inflater)
            nghttp2_hd_inflate_del(side->inflater);
}

void Http2Reader::setPhase(Side &side, Phase phase)
{
    side.phase = phase;
    // Entering FrameHeader empties the frame buffer for the next header. Stopping also releases
    // the memory of an unfinished header block.
    if (phase == Phase::FrameHeader || phase == Phase::Stopped)
        side.frame.clear();
    if (phase == Phase::Stopped) {
        side.stopped = true;
        side.inBlock = false;
        side.block.clear();
        side.block.shrink_to_fit();
    }
}

void Http2Reader::stop(Side &side)
{
    setPhase(side, Phase::Stopped);
}

void Http2Reader::read(Side &side, decoding::ByteView bytes)
{
    // Appends to side.frame until it holds `wanted` bytes in all, consuming from bytes; returns
    // true once it does.
    auto take = [&](std::size_t wanted) {
        const std::size_t n = std::min(wanted - side.frame.size(), bytes.size());
        side.frame.insert(side.frame.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
        return side.frame.size() == wanted;
    };
    while (!bytes.empty()) {
        switch (side.phase) {
        case Phase::Stopped:
            return;
        case Phase::Preface: {
            // The preface may arrive split: each piece is compared with the part of kPreface still
            // expected.
            const std::size_t at = kPreface.size() - side.prefaceLeft;
            const std::size_t n = std::min(side.prefaceLeft, bytes.size());
            if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), kPreface.begin() + at))
                return stop(side);
            side.prefaceLeft -= n;
            bytes = bytes.subspan(n);
            if (side.prefaceLeft == 0)
                setPhase(side, Phase::FrameHeader);
            break;
        }
        case Phase::FrameHeader: {
            // A padded DATA frame's pad length is read with its header.
            std::size_t wanted = kFrameHeader;
            // Once the nine header bytes are in, a padded DATA frame with a payload waits for one
            // more byte, its pad length, which onFrameHeader reads at side.frame[9].
            if (side.frame.size() >= kFrameHeader && side.frame[3] == frame::Data && (side.frame[4] & flag::Padded)
                && number(side.frame.data(), 3) > 0)
                wanted = kFrameHeader + 1;
            if (side.frame.size() < wanted) {
                take(wanted);
                break;
            }
            onFrameHeader(side);
            break;
        }
        case Phase::FramePayload: {
            if (!take(kFrameHeader + number(side.frame.data(), 3)))
                break;
            std::vector<std::uint8_t> whole;
            // The frame is moved out and the phase reset before onFrame, so a stop inside onFrame
            // is not undone afterwards, and the payload view stays valid.
            whole.swap(side.frame);
            setPhase(side, Phase::FrameHeader);
            // The top bit of the stream id is reserved and masked off.
            onFrame(side, whole[3], whole[4], number(whole.data() + 5, 4) & 0x7FFFFFFF,
                    decoding::ByteView(whole).subspan(kFrameHeader));
            break;
        }
        case Phase::DataPayload: {
            // Its data, then its padding.
            const std::size_t n = std::min<std::size_t>(side.left, bytes.size());
            // side.left counts the data and padding still ahead, so the data is what exceeds the
            // padding. Example: length 20 with pad length 5 gives left 19, of which 14 are data. A
            // piece of 10 passes all 10; a following piece of 9 passes 4 and skips the 5 bytes of
            // padding.
            const std::size_t dataLeft = side.left > side.padding ? side.left - side.padding : 0;
            onData(side, side.dataStream, bytes.first(std::min(n, dataLeft)));
            side.left -= static_cast<std::uint32_t>(n);
            bytes = bytes.subspan(n);
            if (side.left == 0) {
                setPhase(side, Phase::FrameHeader);
                // END_STREAM takes effect only after the last padding byte.
                if (side.dataEndsStream)
                    endStream(side.dataStream);
            }
            break;
        }
        case Phase::Skipping: {
            const std::size_t n = std::min<std::size_t>(side.left, bytes.size());
            side.left -= static_cast<std::uint32_t>(n);
            bytes = bytes.subspan(n);
            if (side.left == 0)
                setPhase(side, Phase::FrameHeader);
            break;
        }
        }
    }
}

void Http2Reader::onFrameHeader(Side &side)
{
    const std::uint32_t length = number(side.frame.data(), 3);
    const std::uint8_t type = side.frame[3];
    const std::uint8_t flags = side.frame[4];
    const std::uint32_t stream = number(side.frame.data() + 5, 4) & 0x7FFFFFFF;
    // A header block is one unit: nothing may come between its frames, and
    // a CONTINUATION continues nothing else.
    if (side.inBlock != (type == frame::Continuation) || (side.inBlock && stream != side.blockStream))
        return stop(side);
    const bool carriesHeaders = type == frame::Headers || type == frame::Continuation || type == frame::PushPromise;
    if (type == frame::Data) {
        const bool padded = (flags & flag::Padded) != 0;
        // A padded frame needs at least its pad length byte, and the pad may not exceed what
        // follows that byte.
        if (padded && length == 0)
            return stop(side);
        const std::uint32_t padLength = padded ? side.frame[kFrameHeader] : 0;
        const std::uint32_t rest = length - (padded ? 1 : 0);
        if (padLength > rest)
            return stop(side);
        side.left = rest;
        side.padding = static_cast<std::uint8_t>(padLength);
        side.dataStream = stream;
        side.dataEndsStream = (flags & flag::EndStream) != 0;
        // DATA frames of any length are streamed, never held; an empty one can still end its
        // stream.
        if (rest > 0)
            return setPhase(side, Phase::DataPayload);
        setPhase(side, Phase::FrameHeader);
        if (side.dataEndsStream)
            endStream(stream);
        return;
    }
    // Other frames are held whole, so one over the bound is skipped unread, unless it carries
    // header block fragments.
    if (length > kLargestHeaderBlock) {
        if (carriesHeaders)
            return stop(side); // the header table could no longer be followed
        side.left = length;
        return setPhase(side, Phase::Skipping);
    }
    if (length > 0)
        return setPhase(side, Phase::FramePayload);
    // A frame with no payload is handled at once, in the same order of steps as in FramePayload.
    std::vector<std::uint8_t> header;
    header.swap(side.frame);
    setPhase(side, Phase::FrameHeader);
    onFrame(side, type, flags, stream, {});
}

void Http2Reader::onFrame(Side &side, std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                          decoding::ByteView payload)
{
    if (side.inBlock) {
        // A CONTINUATION of this block's stream (onFrameHeader saw to that).
        if (side.block.size() + payload.size() > kLargestHeaderBlock)
            return stop(side);
        // The block gathered over several frames is held to the same bound as one frame's payload.
        side.block.insert(side.block.end(), payload.begin(), payload.end());
        // Whether the stream ends comes from the HEADERS frame that opened the block, since
        // CONTINUATION has no END_STREAM flag.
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
        // PUSH_PROMISE carries a 4-byte promised stream id, and PRIORITY adds 5 bytes. Example: a
        // padded HEADERS frame with PRIORITY, a 20-byte payload and first byte 3 loses the pad
        // length byte, 5 priority bytes and 3 trailing pad bytes, leaving an 11-byte block.
        const std::size_t skip = type == frame::PushPromise ? 4 : ((flags & flag::Priority) ? 5 : 0);
        if (payload.size() < skip + padLength)
            return stop(side);
        payload = payload.subspan(skip, payload.size() - skip - padLength);
        side.block.assign(payload.begin(), payload.end());
        side.blockStream = stream;
        side.blockIsPromise = type == frame::PushPromise;
        side.blockEndsStream = type == frame::Headers && (flags & flag::EndStream);
        if (flags & flag::EndHeaders)
            return onHeaderBlock(side, stream, side.blockEndsStream);
        // A block that is to be continued needs a real stream, since CONTINUATION frames are
        // matched to it by id.
        if (stream == 0)
            return stop(side);
        side.inBlock = true;
        return;
    }
    case frame::Settings: {
        if (flags & flag::Ack)
            return;
        // The table size a side allows bounds what the other side's encoder
        // uses: the inflater of the other direction follows it.
        Side &other = side.fromClient ? server_ : client_;
        // Each setting is 6 bytes, a 2-byte identifier and a 4-byte value; a trailing part shorter
        // than that is ignored. The table size is capped at kLargestHeaderTable.
        for (std::size_t at = 0; at + 6 <= payload.size(); at += 6)
            if (number(payload.data() + at, 2) == kHeaderTableSize && other.inflater)
                nghttp2_hd_inflate_change_table_size(
                    other.inflater, std::min<std::size_t>(number(payload.data() + at + 2, 4), kLargestHeaderTable));
        return;
    }
    case frame::ResetStream:
        // RST_STREAM from either side ends the stream's response as it stands.
        endStream(stream);
        return;
    default:
        return;
    }
}

void Http2Reader::onHeaderBlock(Side &side, std::uint32_t stream, bool endsStream)
{
    // Block state is cleared before decoding, so that a stop, or the next block, starts clean.
    std::vector<std::uint8_t> block;
    block.swap(side.block);
    side.inBlock = false;
    side.blockStream = 0;
    const bool promise = side.blockIsPromise;
    side.blockIsPromise = false;
    side.blockEndsStream = false;

    std::string method, path, authority, host, status, fields;
    std::size_t decoded = 0;
    decoding::ByteView in(block);
    for (;;) {
        nghttp2_nv field;
        int inflateFlags = 0;
        // in_final is 1 because the whole block is present; each call yields at most one field.
        const ssize_t used = nghttp2_hd_inflate_hd2(side.inflater, &field, &inflateFlags, in.data(), in.size(), 1);
        if (used < 0)
            return stop(side);
        in = in.subspan(static_cast<std::size_t>(used));
        if (inflateFlags & NGHTTP2_HD_INFLATE_EMIT) {
            // Counted as HPACK counts a field, before anything is copied:
            // past the bound the block is not read on, and the table it
            // would have changed can no longer be followed.
            decoded += field.namelen + field.valuelen + 32;
            largestDecoded_ = std::max(largestDecoded_, std::min(decoded, kLargestDecodedBlock + 1));
            if (decoded > kLargestDecodedBlock)
                return stop(side);
            const std::string_view name(reinterpret_cast<const char *>(field.name), field.namelen);
            std::string value;
            appendClean(value, field.value, field.valuelen);
            // Pseudo-fields are kept apart. A client's host field is kept only as a fallback for
            // :authority. Every other field becomes a line with its name in canonical form.
            if (name == ":method")
                method = value;
            else if (name == ":path")
                path = value;
            else if (name == ":authority")
                authority = value;
            else if (name == ":status")
                status = value;
            else if (!name.starts_with(':') && !(name == "host" && side.fromClient)) {
                std::string cleanName;
                appendClean(cleanName, field.name, field.namelen);
                fields += canonicalName(cleanName) + ": " + value + "\r\n";
            } else if (name == "host") {
                host = value;
            }
        }
        // FINAL ends the block and lets the inflater finish its table work. A call that emits
        // nothing and leaves no input also ends the loop.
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
    // A PUSH_PROMISE block is still decoded above, keeping the inflater in step, but nothing is
    // reported for it.
    if (promise)
        return; // pushed: the browser asked for nothing

    if (side.fromClient) {
        if (!method.empty()) {
            // E.g. :method GET, :path /a and :authority example.org give "GET /a HTTP/1.1", "Host:
            // example.org", the other fields and an empty line. A missing :path becomes "/".
            std::string text = method + ' ' + (path.empty() ? "/" : path) + " HTTP/1.1\r\n";
            if (!authority.empty())
                text += "Host: " + authority + "\r\n";
            text += fields + "\r\n";
            sink_.request(text);
            // The text is stored on its stream so that the response can carry it.
            requestStream(stream).request = std::move(text);
        }
    } else if (!status.empty() && !status.starts_with('1')) {
        // Only a response to a request still followed: one whose stream was
        // let go (or never asked) would be reported with no address at all.
        const auto known = streams_.find(stream);
        if (known == streams_.end()) {
            ++unmatched_;
            return;
        }
        Stream &s = known->second;
        Response response;
        response.status = std::atoi(status.c_str());
        response.head = "HTTP/1.1 " + status + "\r\n" + fields + "\r\n";
        response.contentType = mediaType(fieldValue(response.head, "Content-Type").value_or(""));
        response.contentLength = std::string(fieldValue(response.head, "Content-Length").value_or(""));
        response.contentRange = std::string(fieldValue(response.head, "Content-Range").value_or(""));
        response.contentEncoding = std::string(fieldValue(response.head, "Content-Encoding").value_or(""));
        response.request = s.request;
        // One collector is made per stream and reused if another final response follows on it.
        if (!s.response)
            s.response = std::make_unique<ResponseCollector>(bodyBytes_);
        s.response->start(std::move(response), sink_);
    }
    // Blocks without a final status, such as trailers, reach this point too and may still end the
    // stream.
    if (endsStream)
        endStream(stream);
}

void Http2Reader::onData(Side &side, std::uint32_t stream, decoding::ByteView bytes)
{
    // Only response bodies are kept, and only for a followed stream whose response has begun.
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
    // The entry is dropped only once its response has ended. A stream with no response yet, such
    // as a request sent with END_STREAM, stays to await one.
    if (at->second.response && !at->second.response->open()) {
        byAge_.erase(at->second.age);
        streams_.erase(at);
    }
}

Http2Reader::Stream &Http2Reader::requestStream(std::uint32_t id)
{
    // A new stream is recorded at the back of byAge_, with its position kept in age so that
    // endStream can unlink it directly.
    auto [at, inserted] = streams_.try_emplace(id);
    if (inserted) {
        byAge_.push_back(id);
        at->second.age = std::prev(byAge_.end());
        // Going over kStreamsFollowed drops one stream; the newest is left out of evictOne's
        // search.
        if (streams_.size() > kStreamsFollowed) {
            evictOne();
            at = streams_.find(id);
        }
    }
    return at->second;
}

// Past the bound one stream goes: the oldest whose response has begun (what
// arrived of it is handed on), else the oldest still waiting. Requests
// whose responses are yet to come are kept longest.
void Http2Reader::evictOne()
{
    auto victim = std::find_if(byAge_.begin(), std::prev(byAge_.end()), [this](std::uint32_t id) {
        const Stream &s = streams_.at(id);
        return s.response && s.response->open();
    });
    if (victim == std::prev(byAge_.end()))
        victim = byAge_.begin();
    auto gone = streams_.find(*victim);
    // The stream is ended first, so the part of its body already kept reaches the sink; evicted_
    // counts these.
    if (gone->second.response)
        gone->second.response->end(sink_);
    byAge_.erase(victim);
    streams_.erase(gone);
    ++evicted_;
}

void Http2Reader::end()
{
    // Every stream's collector is ended before both tables are emptied.
    for (auto &[id, stream] : streams_)
        if (stream.response)
            stream.response->end(sink_);
    streams_.clear();
    byAge_.clear();
}

} // namespace http
