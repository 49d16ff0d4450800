// FrameToText throughput beside a plain memcpy of the same bytes.
#include "decoding/frame_text.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Ethernet + IPv4 + TCP headers (with their zero bytes) followed by either an
// HTTP request or compressed-looking body bytes, cut or repeated to `size`.
std::vector<std::uint8_t> realisticFrame(std::size_t size, bool request)
{
    // The header bytes come to 66, so at size 60 the resize below cuts into them and the frame
    // holds no body at all.
    std::vector<std::uint8_t> f = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x00, 0x0A, 0xFF, 0x01, 0xB2, 0x3C, 0x08, 0x00,
                                   0x45, 0x00, 0x05, 0xDC, 0xAB, 0xCD, 0x40, 0x00, 0x40, 0x06, 0x00, 0x00, 0xC0, 0xA8,
                                   0x01, 0x02, 0x0A, 0x00, 0x00, 0x01, 0xC3, 0x50, 0x00, 0x50, 0x12, 0x34, 0x56, 0x78,
                                   0x00, 0x00, 0x00, 0x00, 0x80, 0x18, 0x01, 0xF5, 0x9C, 0x1E, 0x00, 0x00, 0x01, 0x01,
                                   0x08, 0x0A, 0x00, 0x01, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06};
    // A fixed seed, so every run builds the same body bytes for the same arguments.
    std::mt19937 random(42);
    const std::string http = "GET /videos/clip-0042.flv HTTP/1.1\r\nHost: media.example.net\r\nUser-Agent: "
                             "Mozilla/5.0 (X11; Linux x86_64)\r\nAccept: */*\r\nAccept-Language: en-US,en;q=0.5\r\n"
                             "Referer: http://www.example.net/watch?v=42\r\nCookie: session=abcdef0123456789\r\n\r\n";
    // A request frame appends whole copies of the HTTP text until it reaches size; the resize then
    // cuts the last copy mid-text.
    while (f.size() < size) {
        if (request)
            f.insert(f.end(), http.begin(), http.end());
        else
            f.push_back(static_cast<std::uint8_t>(random()));
    }
    f.resize(size);
    return f;
}

void BM_FrameToText(benchmark::State &state)
{
    const auto frame = realisticFrame(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    // Declared outside the timed loop, so every call writes into the same string.
    std::string text;
    for (auto _ : state) {
        decoding::FrameToText(frame, text);
        benchmark::DoNotOptimize(text.data());
    }
    // Throughput counts input frame bytes, so both benchmarks report rates over the same amount.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Memcpy(benchmark::State &state)
{
    const auto frame = realisticFrame(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    // Destination allocated once, outside the timed loop.
    std::vector<char> out(frame.size());
    for (auto _ : state) {
        std::memcpy(out.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(out.data());
        // Treats all memory as read, so the copy's stores cannot be dropped as dead.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Arguments: frame size, 1 for request text / 0 for binary body.
void frameArguments(benchmark::internal::Benchmark *b)
{
    // Eight runs per benchmark: four sizes, each with a request body and a random one.
    for (int size : {60, 590, 1514, 65536})
        for (int request : {1, 0})
            b->Args({size, request});
}

} // namespace

// Both benchmarks get the same argument list, so each FrameToText result has a memcpy one to
// compare with.
BENCHMARK(BM_FrameToText)->Apply(frameArguments);
BENCHMARK(BM_Memcpy)->Apply(frameArguments);
BENCHMARK_MAIN();
