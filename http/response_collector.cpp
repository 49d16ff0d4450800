/*
 * Collects one response's body up to a limit and hands the response to the sink exactly once.
 * start closes any open response through end, then opens the new one; body appends bytes and may
 * close early; end delivers what was kept, marked whole.
 */
#include "http/response_collector.h"

#include <algorithm>

namespace http {

void ResponseCollector::start(Response response, ExchangeSink &sink)
{
    end(sink);
    response_ = std::move(response);
    response_.body.clear();
    limit_ = mayBeManifest(response_.request, response_.contentType) ? kLargestManifest : kBodyPrefix;
    open_ = true;
}

void ResponseCollector::body(decoding::ByteView bytes, ExchangeSink &sink)
{
    if (!open_)
        return;
    // This cannot underflow, because taken never exceeds room, so the body never grows past
    // limit_.
    const std::size_t room = limit_ - response_.body.size();
    const std::size_t taken = std::min(room, bytes.size());
    response_.body.append(reinterpret_cast<const char *>(bytes.data()), taken);
    // With limit 10, body 8 and 5 bytes arriving, 2 are kept; the body reaches 10 and 5 > 2, so a
    // prefix is delivered.
    if (response_.body.size() == limit_ && bytes.size() > taken) {
        // More than is kept: what is kept is a prefix.
        response_.wholeBody = false;
        open_ = false;
        sink.response(response_);
    } else if (response_.body.size() == limit_ && limit_ == kBodyPrefix) {
        response_.wholeBody = false;
        open_ = false;
        sink.response(response_);
    }
}

void ResponseCollector::end(ExchangeSink &sink)
{
    if (!open_)
        return;
    open_ = false;
    response_.wholeBody = true;
    sink.response(response_);
}

} // namespace http
