// Gathers one response's body prefix (or whole manifest-sized body) and
// hands the response on once: when the prefix is full, or the body ends.
#pragma once

#include "decoding/byte_view.h"
#include "http/exchange.h"

namespace http {

class ResponseCollector {
public:
    // Body bytes kept are added to (and, once handed on, taken from) `held`,
    // which the reader shares among its collectors.
    explicit ResponseCollector(std::size_t &held) : held_(held) {}
    ~ResponseCollector();
    ResponseCollector(const ResponseCollector &) = delete;
    ResponseCollector &operator=(const ResponseCollector &) = delete;

    // A new response; one still open is handed on first.
    void start(Response response, ExchangeSink &sink);
    void body(decoding::ByteView bytes, ExchangeSink &sink);
    // The body ended (or the connection did): the response goes out now.
    void end(ExchangeSink &sink);
    bool open() const { return open_; }
    // Whether more body bytes are of any use: past the prefix they are not.
    bool wantsBody() const { return open_; }

private:
    void handOn(bool whole, ExchangeSink &sink);

    std::size_t &held_;
    Response response_;
    std::size_t limit_ = 0;
    bool open_ = false;
};

} // namespace http
