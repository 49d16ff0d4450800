// HTTP/1.x read from both ends of one connection: every request of a
// keep-alive or pipelined connection, each response's head paired with its
// request, and each body's end found by its length or its chunks. Heads are
// bounded; bodies are read past, all but their first bytes.
#pragma once

#include "decoding/byte_view.h"
#include "http/chunked_decoder.h"
#include "http/exchange.h"
#include "http/response_collector.h"

#include <cstdint>
#include <deque>
#include <string>

namespace http {

class Http1Reader {
public:
    // Browsers send request heads of up to 256 KiB (cookies mostly).
    static constexpr std::size_t kLongestHead = 256 * 1024;
    static constexpr std::size_t kRequestsAwaitingAnswer = 64;

    explicit Http1Reader(ExchangeSink &sink) : sink_(sink) {}

    void clientBytes(decoding::ByteView bytes) { read(client_, bytes); }
    void serverBytes(decoding::ByteView bytes) { read(server_, bytes); }
    // The connection ended: a body that runs to the close ends with it.
    void end();
    // A head too long, or framing that cannot be HTTP: nothing more is read.
    bool stopped() const { return client_.state == State::Stopped || server_.state == State::Stopped; }
    // Unfinished heads and lines, and the body kept of the open response.
    std::size_t heldBytes() const { return client_.pending.size() + server_.pending.size() + bodyBytes_; }

private:
    enum class State : std::uint8_t { Head, Body, Chunked, UntilClose, Stopped };
    struct Side {
        bool fromClient = true;
        State state = State::Head;
        std::string pending; // a head not yet whole
        std::uint64_t left = 0; // of the body
        ChunkedDecoder chunks{ChunkedDecoder::kLenient};
    };

    void read(Side &side, decoding::ByteView bytes);
    void onHead(Side &side, std::string_view head);
    void beginBody(Side &side, std::string_view head, bool noBody);
    bool takeCounted(Side &side, decoding::ByteView &bytes);
    void bodyBytes(Side &side, decoding::ByteView bytes);
    void bodyEnded(Side &side);

    ExchangeSink &sink_;
    Side client_{true}, server_{false};
    std::deque<std::string> awaitingAnswer_; // request texts, oldest first
    std::size_t bodyBytes_ = 0;
    ResponseCollector collector_{bodyBytes_};
};

} // namespace http
