// The reader of encrypted connections' server names on its own: the cost of
// one TLS and one QUIC connection's hello (post-quantum size, two segments or
// packets, frames hot in the cache as in the capture loop), and its cost per
// frame over the scan benchmark's captures (made by scan_bench; these frames
// come from memory, colder than in the loop).
//
//   hello_reader_bench [--file PATH] [benchmark options]
#include "decoding/quic_initial.h"
#include "support/packet_builder.h"
#include "traffic/hello_reader.h"

#include <benchmark/benchmark.h>
#include <pcap/pcap.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string capturePath = "/tmp/clipsnare-scan-bench.pcap";

std::vector<std::vector<std::uint8_t>> framesOf(const std::string &path)
{
    std::vector<std::vector<std::uint8_t>> frames;
    char error[PCAP_ERRBUF_SIZE];
    pcap_t *p = pcap_open_offline(path.c_str(), error);
    if (!p)
        return frames;
    pcap_pkthdr *h;
    const u_char *d;
    while (pcap_next_ex(p, &h, &d) == 1)
        frames.emplace_back(d, d + h->caplen);
    pcap_close(p);
    return frames;
}

// Every frame through a fresh reader, each time round; the hellos read in all.
std::size_t readRepeatedly(benchmark::State &state, const std::vector<std::vector<std::uint8_t>> &frames)
{
    std::size_t hellos = 0;
    for (auto _ : state) {
        traffic::HelloReader reader;
        traffic::EncryptedHello hello;
        for (const auto &f : frames)
            hellos += reader.read(f, decoding::linktype::Ethernet, hello);
    }
    return hellos;
}

void readAll(benchmark::State &state, const std::string &path)
{
    const auto frames = framesOf(path);
    if (frames.empty()) {
        state.SkipWithError("no capture: run scan_bench first");
        return;
    }
    const std::size_t hellos = readRepeatedly(state, frames);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
    state.counters["hellos"] = static_cast<double>(hellos) / static_cast<double>(state.iterations());
    state.counters["ns/frame"] =
        benchmark::Counter(static_cast<double>(frames.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A thousand connections, frame by frame; a fresh reader each time round.
void connections(benchmark::State &state, bool quic)
{
    using namespace testsupport;
    std::vector<Bytes> frames;
    const Endpoint server{"93.184.216.34", 443};
    for (unsigned n = 0; n < 1000; ++n) {
        const Endpoint client{"192.168.1.20", static_cast<std::uint16_t>(1024 + n)};
        const Bytes hello = clientHello({"rr" + std::to_string(n) + "---sn-4g5e6nze.googlevideo.com", false, 1216});
        const std::size_t half = hello.size() / 2;
        if (quic) {
            const Bytes id = {1, 2, 3, 4, 5, 6, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
            frames.push_back(
                udpDatagram({}, client, server,
                            quicInitial(decoding::kQuicVersion1, id, 0, cryptoFrame(0, ByteSpan(hello).first(half)))));
            frames.push_back(udpDatagram(
                {}, client, server,
                quicInitial(decoding::kQuicVersion1, id, 1, cryptoFrame(half, ByteSpan(hello).subspan(half)))));
        } else {
            const Bytes stream = tlsRecords(hello);
            frames.push_back(tcpSegment({}, client, server, n, kSyn));
            frames.push_back(tcpSegment({}, client, server, n + 1, kAck, ByteSpan(stream).first(half)));
            frames.push_back(tcpSegment({}, client, server, n + 1 + static_cast<std::uint32_t>(half), kAck,
                                        ByteSpan(stream).subspan(half)));
        }
    }
    const std::size_t hellos = readRepeatedly(state, frames);
    if (hellos != 1000 * static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("not every hello was read");
    state.counters["s/connection"] =
        benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--file"))
            capturePath = argv[i + 1];
    benchmark::RegisterBenchmark("PlainBrowsing", [](benchmark::State &s) {
        readAll(s, capturePath);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WithTlsAndQuic", [](benchmark::State &s) {
        readAll(s, capturePath + ".encrypted");
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TlsConnection", [](benchmark::State &s) {
        connections(s, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("QuicConnection", [](benchmark::State &s) {
        connections(s, true);
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
