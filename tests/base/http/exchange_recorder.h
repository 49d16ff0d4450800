// What an HTTP reader handed on, kept for the checks.
#pragma once

#include "decoding/byte_view.h"
#include "http/exchange.h"

#include <string>
#include <vector>

// Collects, in arrival order, what an HTTP reader hands on: a string copy of each request head and
// each Response, so the checks can index them afterwards.
struct ExchangeRecorder : http::ExchangeSink {
    void request(std::string_view text) override { requests.emplace_back(text); }
    void response(const http::Response &response) override { responses.push_back(response); }
    std::vector<std::string> requests;
    std::vector<http::Response> responses;
};

// The view points into text's storage, so text must outlive every use of the returned bytes.
inline decoding::ByteView bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}
