/*
 * Follows HTTP/1.x framing on each direction of a connection, with one state machine per Side.
 * read collects a head and onHead reports it: requests go to the sink and to a queue, and
 * responses go to the collector, paired with the oldest queued request. beginBody then picks how
 * the body ends. Response body bytes go to collector_, request bodies are passed over, and
 * bodyEnded returns the side to Head so pipelined messages are read in turn. Framing that cannot
 * be followed sets Stopped, after which that side reads nothing.
 */
#include "http/http1_reader.h"

#include "http/message_head.h"
#include "http/reply_head.h"

#include <algorithm>

namespace http {

namespace {

bool startsLikeHttp(std::string_view head, bool request)
{
    // Only as many bytes as have arrived are compared, so "HT" still passes for a response. A
    // request needs just a capital first letter.
    if (request)
        return head.empty() || (head[0] >= 'A' && head[0] <= 'Z');
    constexpr std::string_view kVersion = "HTTP/";
    const std::size_t n = std::min(head.size(), kVersion.size());
    return head.substr(0, n) == kVersion.substr(0, n);
}

} // namespace

void Http1Reader::read(Side &side, decoding::ByteView bytes)
{
    while (!bytes.empty()) {
        switch (side.state) {
        case State::Stopped:
            return;
        case State::Head: {
            // Empty lines between messages are allowed.
            if (side.pending.empty()) {
                while (!bytes.empty() && (bytes[0] == '\r' || bytes[0] == '\n'))
                    bytes = bytes.subspan(1);
                if (bytes.empty())
                    return;
            }
            // The search restarts three bytes back so that a CR LF CR LF split across pieces is
            // found, e.g. pending ending in CR LF CR and this piece starting with LF.
            const std::size_t searchFrom = side.pending.size() < 3 ? 0 : side.pending.size() - 3;
            // pending never grows past kLongestHead: room is what is left of that bound.
            const std::size_t room = kLongestHead - side.pending.size();
            const std::size_t taken = std::min(room, bytes.size());
            side.pending.append(reinterpret_cast<const char *>(bytes.data()), taken);
            // A message that cannot be HTTP is known by its first bytes: a
            // request starts with a method in capitals, a response with
            // "HTTP/". Nothing more is read of it.
            if (!startsLikeHttp(side.pending, side.fromClient)) {
                side.state = State::Stopped;
                return;
            }
            const std::size_t end = side.pending.find("\r\n\r\n", searchFrom);
            if (end == std::string::npos) {
                bytes = bytes.subspan(taken);
                // A head that filled the bound without an end stops the side, including one cut
                // short because room ran out.
                if (side.pending.size() >= kLongestHead)
                    side.state = State::Stopped;
                return;
            }
            // What follows the head in this piece is the body or the next message.
            const std::size_t headLength = end + 4;
            // These are the bytes of this piece that belong to the head. With 10 bytes pending, 50
            // taken and the head ending at offset 30, headLength is 34 and usedNow is 50 - (60 -
            // 34) = 24, and 10 + 24 = 34.
            const std::size_t usedNow = taken - (side.pending.size() - headLength);
            bytes = bytes.subspan(usedNow);
            // Copied before pending is cleared, since onHead takes a view.
            std::string head = side.pending.substr(0, headLength);
            side.pending.clear();
            onHead(side, head);
            break;
        }
        case State::Body:
            if (takeCounted(side, bytes))
                bodyEnded(side);
            break;
        case State::UntilClose:
            bodyBytes(side, bytes);
            return;
        case State::Chunked: {
            std::size_t used = 0;
            const ChunkedDecoder::Result result =
                side.chunks.feed(bytes, used, [&](decoding::ByteView body) { bodyBytes(side, body); });
            bytes = bytes.subspan(used);
            if (result == ChunkedDecoder::Result::Malformed) {
                side.state = State::Stopped;
                return;
            }
            // Bytes after the last chunk stay in `bytes` and are read as the next head.
            if (result == ChunkedDecoder::Result::Done)
                bodyEnded(side);
            break;
        }
        }
    }
}

void Http1Reader::onHead(Side &side, std::string_view head)
{
    if (side.fromClient) {
        sink_.request(head);
        // Responses are paired in order with these texts. Past 64 waiting, the oldest is dropped,
        // and a response then pairs with the oldest text still kept.
        awaitingAnswer_.emplace_back(head);
        if (awaitingAnswer_.size() > kRequestsAwaitingAnswer)
            awaitingAnswer_.pop_front();
        beginBody(side, head, false);
        return;
    }

    const std::optional<StatusLine> status = statusLineOf(head);
    if (!status) {
        side.state = State::Stopped;
        return;
    }
    const int code = status->code;
    const bool informational = code >= 100 && code < 200;
    std::string request;
    // Interim 1xx responses leave the queue as it is, so the final response still takes its
    // request.
    if (!informational && !awaitingAnswer_.empty()) {
        request = std::move(awaitingAnswer_.front());
        awaitingAnswer_.pop_front();
    }
    if (code == 101) {
        // Another protocol from here on (a WebSocket, say).
        side.state = State::Stopped;
        return;
    }
    if (informational)
        return;

    Response response;
    response.status = code;
    response.head = std::string(head);
    response.contentType = mediaType(fieldValue(head, "Content-Type").value_or(""));
    response.contentLength = std::string(fieldValue(head, "Content-Length").value_or(""));
    response.contentRange = std::string(fieldValue(head, "Content-Range").value_or(""));
    response.contentEncoding = std::string(fieldValue(head, "Content-Encoding").value_or(""));
    response.request = std::move(request);
    // HEAD requests, 204 and 304 carry no body, whatever their length fields say.
    const bool noBody = response.request.starts_with("HEAD ") || code == 204 || code == 304;
    collector_.start(std::move(response), sink_);
    beginBody(side, head, noBody);
}

// What follows a head: nothing, chunks, a length, or (a response with
// neither) everything up to the close.
void Http1Reader::beginBody(Side &side, std::string_view head, bool noBody)
{
    if (noBody)
        return bodyEnded(side);
    const BodyFraming framing = bodyFramingOf(head, FramingRules::Lenient);
    switch (framing.kind) {
    case BodyFraming::Kind::Chunked:
        // A fresh decoder is made for each body, since the previous one ends in Done.
        side.chunks = ChunkedDecoder(ChunkedDecoder::kLenient);
        side.state = State::Chunked;
        break;
    case BodyFraming::Kind::Length:
        side.left = framing.length;
        if (framing.length > 0)
            side.state = State::Body;
        else
            bodyEnded(side);
        break;
    case BodyFraming::Kind::UntilClose:
        // A request with neither chunks nor a length has no body, so the client side goes straight
        // back to Head.
        side.state = side.fromClient ? State::Head : State::UntilClose;
        break;
    case BodyFraming::Kind::Invalid:
        side.state = State::Stopped;
        break;
    }
}

// Body bytes up to the count left; true when the count is reached.
bool Http1Reader::takeCounted(Side &side, decoding::ByteView &bytes)
{
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(side.left, bytes.size()));
    bodyBytes(side, bytes.first(taken));
    bytes = bytes.subspan(taken);
    side.left -= taken;
    return side.left == 0;
}

void Http1Reader::bodyBytes(Side &side, decoding::ByteView bytes)
{
    if (!side.fromClient)
        collector_.body(bytes, sink_);
}

void Http1Reader::bodyEnded(Side &side)
{
    if (!side.fromClient)
        collector_.end(sink_);
    side.state = State::Head;
}

void Http1Reader::end()
{
    collector_.end(sink_);
}

} // namespace http
