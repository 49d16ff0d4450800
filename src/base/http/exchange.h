// What the HTTP readers find in a connection, for plain HTTP and for HTTP
// inside TLS alike: each request as the text the site rules read, and each
// response's head with the first bytes of its body (the whole body of one
// small enough to be a playlist or manifest).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace http {

struct Response {
    int status = 0;
    // The head as HTTP/1.1 writes it ("HTTP/1.1 303 ..." and the fields), so
    // that the rule that reads responses reads HTTP/2 ones too.
    std::string head;
    std::string contentType; // lower case, without parameters
    std::string contentLength, contentRange, contentEncoding;
    std::string body; // its first kBodyPrefix bytes, or all of a manifest-sized one
    bool wholeBody = false; // `body` is the whole body
    std::string request; // the request text it answers, when known
};

// Bytes of a body kept to recognise what it is.
inline constexpr std::size_t kBodyPrefix = 4096;
// A response that may be a playlist or manifest is kept whole up to this.
inline constexpr std::size_t kLargestManifest = 4u << 20;

class ExchangeSink {
public:
    virtual ~ExchangeSink() = default;
    // "METHOD TARGET HTTP/1.1" CR LF, "Host: AUTHORITY" CR LF, the other
    // fields, and an empty line.
    virtual void request(std::string_view text) = 0;
    virtual void response(const Response &response) = 0;
};

// Whether a response to this request, with this content type, may be a
// manifest: its body is then kept whole (within the bound).
bool mayBeManifest(std::string_view requestText, std::string_view contentType);

} // namespace http
