/*
 * Holds one response at a time and hands it to the sink at most once per start, keeping the shared
 * byte count to the bodies still open.
 */
#include "http/response_collector.h"

#include <algorithm>

namespace http {

ResponseCollector::~ResponseCollector()
{
    // A response dropped while open takes its kept bytes out of the shared count.
    if (open_)
        held_ -= response_.body.size();
}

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
    const std::size_t room = limit_ - response_.body.size();
    const std::size_t taken = std::min(room, bytes.size());
    response_.body.append(reinterpret_cast<const char *>(bytes.data()), taken);
    held_ += taken;
    // More than is kept, or a full prefix: what is kept is a prefix.
    if (response_.body.size() == limit_ && (bytes.size() > taken || limit_ == kBodyPrefix))
        handOn(false, sink);
}

void ResponseCollector::end(ExchangeSink &sink)
{
    if (open_)
        handOn(true, sink);
}

void ResponseCollector::handOn(bool whole, ExchangeSink &sink)
{
    open_ = false;
    held_ -= response_.body.size();
    response_.wholeBody = whole;
    sink.response(response_);
}

} // namespace http
