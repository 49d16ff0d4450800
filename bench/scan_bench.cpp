// clipsnare-cli scan -r over a browsing-like capture, beside a bare libpcap
// read loop over the same file, and its peak memory on a capture of nothing
// but GET requests.
//
//   scan_bench [--frames N] [--file PATH] [--runs N]
//
// The files are made once (deterministically) and kept; PATH.expected holds
// the lines the scan must print with every site pattern emptied: one per
// request whose text holds ".flv HTTP" (forced rule) or ".mp3 HTTP" (MP3
// rule). One request in fifty carries the bytes C0 80 in its IP id, where
// they must not hide the request.
#include "decoding/quic_initial.h"
#include "program_run.h"
#include "support/packet_builder.h"

#include <pcap/pcap.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Returns a fixed 54-byte header template for a frame whose payload the caller appends. The value
// 40 + payload goes into bytes 16 and 17, high byte first: for 1460 that is 1500, stored as 0x05
// then 0xDC.
std::vector<unsigned char> headers(std::size_t payload, bool fromClient)
{
    std::vector<unsigned char> f = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x00, 0x0A, 0xFF, 0x01, 0xB2, 0x3C, 0x08, 0x00,
                                    0x45, 0x00, 0x00, 0x00, 0x12, 0x34, 0x40, 0x00, 0x40, 0x06, 0x00, 0x00, 192,  168,
                                    1,    20,   93,   184,  216,  34,   0xC3, 0x50, 0x00, 0x50, 0,    0,    0,    1,
                                    0,    0,    0,    1,    0x50, 0x18, 0x01, 0xF5, 0,    0,    0,    0};
    const auto total = static_cast<unsigned>(20 + 20 + payload);
    f[16] = static_cast<unsigned char>(total >> 8);
    f[17] = static_cast<unsigned char>(total);
    // For server-side frames, swaps the four-byte fields at offsets 26 and 30 and the two-byte
    // fields at 34 and 36, turning the template's direction around.
    if (!fromClient) {
        std::swap_ranges(f.begin() + 26, f.begin() + 30, f.begin() + 30);
        std::swap_ranges(f.begin() + 34, f.begin() + 36, f.begin() + 36);
    }
    return f;
}

// TLS and QUIC connections of a browser, frame by frame: each TLS one a SYN,
// a post-quantum hello in two segments, then the server's encrypted data and
// the client's ACKs; each QUIC one a hello in two Initial packets, then
// short-header packets. One host in five is a video host the scan names,
// once per host and protocol.
class EncryptedTraffic {
public:
    // Random data frames queued after each hello, so a TLS connection yields 63 frames and a QUIC
    // one 62.
    static constexpr int kDataFrames = 60;

    // The next frame; when it completes a hello the scan names, its line.
    std::vector<unsigned char> next(std::mt19937 &random, std::string &line)
    {
        using namespace testsupport;
        // A new connection is built only once the previous one's frames are all handed out, so
        // connections never interleave in the capture.
        if (pending_.empty())
            connect(random);
        std::vector<unsigned char> frame = std::move(pending_.front());
        pending_.erase(pending_.begin());
        // untilHello_ counts down to the frame that finishes the hello: a QUIC connection sets it
        // to 2, so its second call reaches zero and reports completes_. Later calls take it below
        // zero and never report again until connect resets it.
        if (--untilHello_ == 0)
            line = completes_;
        return frame;
    }

private:
    void connect(std::mt19937 &random)
    {
        using namespace testsupport;
        // Odd connections are QUIC and every fifth is a video host: connection 0 is a TLS video
        // host, 5 a QUIC one, 10 TLS again.
        const bool quic = connections_ % 2 == 1;
        const bool video = connections_ % 5 == 0;
        // Video hosts reuse connections_ % 50, giving ten names; since 50 is even, each name
        // always comes with the same protocol, so rr0 is only ever TLS and rr5 only QUIC.
        const std::string host = video ? "rr" + std::to_string(connections_ % 50) + "---sn-4g5e6nze.googlevideo.com"
                                       : "www.site" + std::to_string(connections_) + ".example";
        // Client ports cycle through 1024 to 61023, so the same endpoint pair recurs after 60,000
        // connections.
        const Endpoint client{"192.168.1.20", static_cast<std::uint16_t>(1024 + connections_ % 60000)};
        const Endpoint server{"93.184.216.34", 443};
        const Bytes hello = clientHello({host, false, 1216});
        const std::size_t half = hello.size() / 2;
        Bytes data(1400);
        if (quic) {
            // Bytes 2 to 4 carry the low 24 bits of the connection count, so each QUIC connection
            // has its own id up to 16,777,216 connections.
            const Bytes id = {0xC1,
                              0xA5,
                              static_cast<std::uint8_t>(connections_ >> 16),
                              static_cast<std::uint8_t>(connections_ >> 8),
                              static_cast<std::uint8_t>(connections_),
                              7,
                              7,
                              7};
            pending_.push_back(
                udpDatagram({}, client, server,
                            quicInitial(decoding::kQuicVersion1, id, 0, cryptoFrame(0, ByteSpan(hello).first(half)))));
            pending_.push_back(udpDatagram(
                {}, client, server,
                quicInitial(decoding::kQuicVersion1, id, 1, cryptoFrame(half, ByteSpan(hello).subspan(half)))));
            // The hello is whole with the second Initial datagram.
            untilHello_ = 2;
            for (int i = 0; i < kDataFrames; ++i) {
                for (auto &b : data)
                    b = static_cast<std::uint8_t>(random());
                data[0] = 0x40 | (data[0] & 0x1F); // a short-header packet
                pending_.push_back(udpDatagram({}, server, client, data));
            }
        } else {
            const Bytes stream = tlsRecords(hello);
            // Initial sequence numbers spread by multiplying by 7919, wrapping modulo 2^32; the
            // second hello segment starts half the record stream later.
            const auto isn = static_cast<std::uint32_t>(connections_ * 7919u);
            pending_.push_back(tcpSegment({}, client, server, isn, kSyn));
            pending_.push_back(tcpSegment({}, client, server, isn + 1, kAck, ByteSpan(stream).first(half)));
            pending_.push_back(tcpSegment({}, client, server, isn + 1 + static_cast<std::uint32_t>(half), kAck | kPush,
                                          ByteSpan(stream).subspan(half)));
            // Three frames: the SYN, then the two halves of the TLS records; the hello is complete
            // with the third.
            untilHello_ = 3;
            for (int i = 0; i < kDataFrames; ++i) {
                // Every fourth data frame (i = 3, 7, ..., 59) is the client acknowledging the
                // whole record stream: of 60 frames, 15 ACKs and 45 server segments.
                if (i % 4 == 3) {
                    pending_.push_back(
                        tcpSegment({}, client, server, isn + 1 + static_cast<std::uint32_t>(stream.size()), kAck));
                    continue;
                }
                for (auto &b : data)
                    b = static_cast<std::uint8_t>(random());
                data[0] = 0x17; // application data records
                data[1] = 0x03;
                data[2] = 0x03;
                pending_.push_back(
                    tcpSegment({}, server, client, 5000 + 1400u * static_cast<std::uint32_t>(i), kAck, data));
            }
        }
        // The line the scan should print for this connection: protocol, a tab, then the host.
        const std::string text = (quic ? "QUIC\t" : "HTTPS\t") + host;
        // Only a video text's first connection expects a line: connection 50 builds the same text
        // as connection 0, the insert fails, and completes_ stays empty.
        completes_ = video && reported_.insert(text).second ? text + "\n" : "";
        ++connections_;
    }

    // Frames of the current connection not yet returned, in capture order.
    std::vector<testsupport::Bytes> pending_;
    // Texts already expected once, which keep repeats out of the expected file.
    std::set<std::string> reported_;
    std::string completes_;
    // Frames left until the current hello is complete; negative once that frame has passed.
    int untilHello_ = 0;
    // Connections begun so far; it drives protocol, host, port, id and sequence numbers.
    unsigned connections_ = 0;
};

// With `encrypted`, three frames in ten belong to TLS or QUIC connections
// instead of being plain data frames.
void generate(const std::string &path, long frames, bool encrypted)
{
    // A fixed seed makes each file identical every time it is generated; the same generator also
    // feeds EncryptedTraffic, so the encrypted file's rolls part from the plain one's after its
    // first encrypted frame.
    std::mt19937 random(2026);
    EncryptedTraffic tlsAndQuic;
    pcap_t *dead = pcap_open_dead(DLT_EN10MB, 65536);
    pcap_dumper_t *dump = pcap_dump_open(dead, path.c_str());
    if (!dump) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    // Written while frames are made, so its lines follow capture order, as the scan's output must.
    std::ofstream expected(path + ".expected");
    const char *kinds[] = {".flv", ".mp3", ".html", ".js", ".png"};
    const char *hosts[] = {"media.example.net", "cdn3.example.org", "www.example.com:8080"};
    long requests = 0;
    for (long n = 0; n < frames; ++n) {
        // roll splits the frames: below 5 a GET (5%); with encryption, 25 to 54 go to TLS or QUIC
        // (30%), leaving 5 to 24 as data (20%); without it, 5 to 54 are data (50%); 55 and up are
        // bare ACKs (45%).
        const unsigned roll = random() % 100;
        std::vector<unsigned char> frame;
        if (roll < 5) {
            const char *kind = kinds[random() % 5];
            const char *host = hosts[random() % 3];
            // The target uses the count before it is incremented, so request numbers start at 0
            // and each target is unique.
            const std::string target = "/watch/" + std::to_string(requests++) + "/clip" + kind;
            const std::string text = "GET " + target + " HTTP/1.1\r\nHost: " + host
                                     + "\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101"
                                       "\r\nAccept: */*\r\nAccept-Language: en-US,en;q=0.5\r\nReferer: "
                                       "http://www.example.com/page\r\nConnection: keep-alive\r\n\r\n";
            frame = headers(text.size(), true);
            // Tested after the increment, so targets 49, 99, 149 and so on carry C0 80 in their
            // header.
            if (requests % 50 == 0) {
                frame[18] = 0xC0; // IP id
                frame[19] = 0x80;
            }
            frame.insert(frame.end(), text.begin(), text.end());
            // Only .flv and .mp3 requests expect a line; .html, .js and .png ones must print
            // nothing.
            if (!std::strcmp(kind, ".flv"))
                expected << "Forced Mode !\thttp://" << host << target << "\n";
            else if (!std::strcmp(kind, ".mp3"))
                expected << "MP3 Stream\thttp://" << host << target << "\n";
        } else if (encrypted && roll >= 25 && roll < 55) {
            std::string line;
            // line stays empty unless this frame completes a hello the scan must report, so the
            // expected file gets nothing otherwise.
            frame = tlsAndQuic.next(random, line);
            expected << line;
        } else if (roll < 55) {
            // A 1514-byte frame: the 54-byte template turned to the server side, plus 1460 random
            // bytes.
            frame = headers(1460, false);
            for (int i = 0; i < 1460; ++i)
                frame.push_back(static_cast<unsigned char>(random()));
        } else {
            frame = headers(0, true);
            // The size works out to 66, twelve zero bytes past the 54-byte template.
            frame.resize(66 - 12 + 12, 0); // bare ACK with timestamp option room
        }
        pcap_pkthdr h{};
        // Ten thousand frames per second, 100 microseconds apart: frame 12,345 lands at second 1
        // plus 2,345 × 100 = 234,500 microseconds.
        h.ts.tv_sec = 1700000000 + n / 10000;
        h.ts.tv_usec = static_cast<suseconds_t>(n % 10000) * 100;
        h.caplen = h.len = static_cast<bpf_u_int32>(frame.size());
        pcap_dump(reinterpret_cast<u_char *>(dump), &h, frame.data());
    }
    pcap_dump_close(dump);
    pcap_close(dead);
}

// N frames, each a GET for one of a thousand links: the rules work on every
// frame, and the scan prints a thousand lines.
void generateGets(const std::string &path, long frames)
{
    pcap_t *dead = pcap_open_dead(DLT_EN10MB, 65536);
    pcap_dumper_t *dump = pcap_dump_open(dead, path.c_str());
    if (!dump) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    for (long n = 0; n < frames; ++n) {
        // n % 1000 gives a thousand distinct targets, each repeated every 1000 frames; with fewer
        // than 1000 frames there are fewer links than the final check asks for.
        const std::string text = "GET /library/" + std::to_string(n % 1000)
                                 + "/clip.flv HTTP/1.1\r\nHost: "
                                   "media.example.net\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:128.0)\r\n"
                                   "Accept: */*\r\nConnection: keep-alive\r\n\r\n";
        std::vector<unsigned char> frame = headers(text.size(), true);
        frame.insert(frame.end(), text.begin(), text.end());
        pcap_pkthdr h{};
        // Whole seconds only: ten thousand consecutive frames share each timestamp.
        h.ts.tv_sec = 1700000000 + n / 10000;
        h.caplen = h.len = static_cast<bpf_u_int32>(frame.size());
        pcap_dump(reinterpret_cast<u_char *>(dump), &h, frame.data());
    }
    pcap_dump_close(dump);
    pcap_close(dead);
}

// A thousand HLS streams over plain HTTP, each on a connection of its own as
// a player fetches it: its master playlist, its media playlist of 100
// segments, and its first three segments. The scan must name each stream
// once, and nothing else.
testsupport::ByteSpan asBytes(const std::string &text)
{
    // A view over the string's own bytes, valid only while that string lives unchanged; each use
    // below passes a string that outlives the tcpSegment call.
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

void generateStreams(const std::string &path, int streams)
{
    using namespace testsupport;
    pcap_t *dead = pcap_open_dead(DLT_EN10MB, 65536);
    pcap_dumper_t *dump = pcap_dump_open(dead, path.c_str());
    if (!dump) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::ofstream expected(path + ".expected");
    long n = 0;
    // Each frame gets the next of a thousand timestamps per second, one millisecond apart, in the
    // order written.
    const auto write = [&](const Bytes &frame) {
        pcap_pkthdr h{};
        h.ts.tv_sec = 1700000000 + n / 1000;
        h.ts.tv_usec = static_cast<suseconds_t>(n % 1000) * 1000;
        ++n;
        h.caplen = h.len = static_cast<bpf_u_int32>(frame.size());
        pcap_dump(reinterpret_cast<u_char *>(dump), &h, frame.data());
    };
    // The media playlist is the same for every stream; its targets are relative, seg0.ts to
    // seg99.ts.
    std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n";
    for (int s = 0; s < 100; ++s)
        media += "#EXTINF:4.0,\nseg" + std::to_string(s) + ".ts\n";
    media += "#EXT-X-ENDLIST\n";
    // A segment of 7,520 bytes: forty 188-byte packets, each opening with 0x47 and filled with
    // 0xFF.
    std::string segment(188 * 40, '\xff');
    for (std::size_t i = 0; i < segment.size(); i += 188)
        segment[i] = 0x47;
    const std::string master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1500000,RESOLUTION=1280x720\nv/index.m3u8\n";
    for (int i = 0; i < streams; ++i) {
        // Each stream's port is 30000 + i, so with 1000 streams every connection has its own
        // endpoint pair.
        const Endpoint client{"192.168.1." + std::to_string(20 + i % 200), static_cast<std::uint16_t>(30000 + i)};
        const Endpoint server{"93.184.216.34", 80};
        // Per-stream starting sequence numbers for client (c) and server (s), advanced by every
        // byte each side sends.
        std::uint32_t c = 1000u + static_cast<std::uint32_t>(i) * 7919u,
                      s = 5000u + static_cast<std::uint32_t>(i) * 104729u;
        const std::string base = "/live" + std::to_string(i) + "/";
        // One request from the client, then the response from the server in 1400-byte pieces;
        // every request asks for base plus target.
        const auto exchange = [&](const std::string &target, const std::string &type, const std::string &body) {
            std::string request = "GET ";
            request.append(base).append(target).append(" HTTP/1.1\r\nHost: media.example.net\r\n\r\n");
            write(tcpSegment({}, client, server, c, kAck | kPush, asBytes(request), s));
            c += static_cast<std::uint32_t>(request.size());
            std::string response = "HTTP/1.1 200 OK\r\nContent-Type: ";
            response.append(type).append("\r\nContent-Length: ").append(std::to_string(body.size()));
            response.append("\r\n\r\n").append(body);
            // A segment's response is 67 header bytes plus 7,520 body bytes, 7,587 in all, so it
            // goes out as five 1400-byte pieces and one of 587.
            for (std::size_t at = 0; at < response.size(); at += 1400) {
                const std::string piece = response.substr(at, 1400);
                write(tcpSegment({}, server, client, s, kAck, asBytes(piece), c));
                s += static_cast<std::uint32_t>(piece.size());
            }
        };
        exchange("master.m3u8", "application/vnd.apple.mpegurl", master);
        exchange("v/index.m3u8", "application/vnd.apple.mpegurl", media);
        for (int k = 0; k < 3; ++k)
            exchange("v/seg" + std::to_string(k) + ".ts", "video/mp2t", segment);
        // Only the master playlist's URL is expected, once per stream: the media playlist and
        // segments of that stream must add nothing.
        expected << "HLS Stream\thttp://media.example.net" << base << "master.m3u8\n";
    }
    pcap_dump_close(dump);
    pcap_close(dead);
}

// With `buffer`, the file is read through a 1 MiB stdio buffer, as pktwell
// reads capture files; without, through libpcap's own pcap_open_offline.
double bareLoop(const std::string &path, long &frames, bool buffer = false)
{
    // The clock starts before the file is opened, so the time includes opening and closing it.
    const auto start = Clock::now();
    char errbuf[PCAP_ERRBUF_SIZE];
    // Static, so the buffer handed to setvbuf outlives every stream that uses it and is allocated
    // only once.
    static std::vector<char> stdioBuffer(1 << 20);
    pcap_t *p = nullptr;
    if (buffer) {
        FILE *f = std::fopen(path.c_str(), "rb");
        // setvbuf must come before the first read of the stream, so it precedes handing f to
        // libpcap.
        std::setvbuf(f, stdioBuffer.data(), _IOFBF, stdioBuffer.size());
        p = pcap_fopen_offline(f, errbuf);
    } else {
        p = pcap_open_offline(path.c_str(), errbuf);
    }
    if (!p) {
        std::fprintf(stderr, "%s\n", errbuf);
        std::exit(1);
    }
    pcap_pkthdr *h;
    const u_char *d;
    // frames is reset here, so after the call it holds this pass's count alone.
    frames = 0;
    unsigned long sum = 0;
    while (pcap_next_ex(p, &h, &d) == 1) {
        ++frames;
        // Touching the last byte of each frame makes the loop read packet data, not only the
        // headers.
        sum += d[h->caplen - 1];
    }
    pcap_close(p);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Using the sum keeps the compiler from dropping the reads; it prints only when the sum is
    // exactly 42.
    if (sum == 42)
        std::puts("");
    return seconds;
}

// Runs the scan; returns its wall time, and its peak resident memory in KiB
// through `peakKiB`.
double scan(const std::string &cli, const std::string &path, const std::string &deployment, std::string &output,
            long *peakKiB = nullptr)
{
    // Standard output is captured for comparison with the expected lines; any failing run ends the
    // whole benchmark with status 1.
    const ProgramRun run = runProgram({cli, "scan", "-r", path, "--deployment", deployment}, &output);
    if (!run.succeeded) {
        std::fprintf(stderr, "scan failed\n");
        std::exit(1);
    }
    if (peakKiB)
        *peakKiB = run.peakKiB;
    return run.seconds;
}

std::string folderOf(const std::string &path)
{
    // Without a '/', rfind gives npos and the whole string comes back.
    return path.substr(0, path.rfind('/'));
}

} // namespace

int main(int argc, char **argv)
{
    long frames = 1000000;
    std::string file = "/tmp/clipsnare-scan-bench.pcap";
    int runs = 3;
    // Options are read in pairs, so an unknown option also skips the value after it.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames"))
            frames = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--file"))
            file = argv[i + 1];
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
    }
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    // On failure readlink returns -1; the terminator then goes at 0, the path is empty, and cli
    // becomes "/clipsnare-cli".
    self[len > 0 ? len : 0] = 0;
    const std::string cli = folderOf(self) + "/clipsnare-cli";

    const std::string encryptedFile = file + ".encrypted";
    for (const bool encrypted : {false, true}) {
        const std::string &path = encrypted ? encryptedFile : file;
        long existing = 0;
        // The comma operator runs bareLoop to count the existing file's frames, then compares; a
        // file that is missing, unreadable or of another frame count is generated again, its
        // .expected file with it.
        if (access(path.c_str(), R_OK) != 0 || (bareLoop(path, existing), existing != frames)) {
            std::printf("generating %ld frames into %s\n", frames, path.c_str());
            generate(path, frames, encrypted);
        }
    }
    const std::string deployment = file + ".deployment.ini";
    {
        std::ofstream d(deployment);
        // Twenty-six Rule entries under [Sites], each empty; every scan below gets this file
        // through --deployment.
        d << "[Servers]\nUpdateHost=update.vexlund.invalid\n[Sites]\n";
        for (int n = 1; n <= 26; ++n)
            d << "Rule" << n << "=\n";
    }
    // A private, empty settings folder: every switch on (the recognition of
    // streams and media files too); a second one with those two off, for
    // the plain capture's cost of recognition.
    char configHome[] = "/tmp/clipsnare-bench-XXXXXX";
    // The first temporary folder, left empty, is the switches-on configuration; the switches-off
    // one sits inside it, so removing the first at the end removes both.
    const std::string switchesOn = mkdtemp(configHome);
    const std::string switchesOff = switchesOn + "/recognition-off";
    mkdir(switchesOff.c_str(), 0700);
    // The ini written below needs this nested folder to exist first.
    mkdir((switchesOff + "/vexlund").c_str(), 0700);
    {
        std::ofstream ini(switchesOff + "/vexlund/Vexlund Clipsnare Alpha.ini");
        ini << "[Settings]\nMonitor%20Streams=0\nMonitor%20Media=0\n";
    }
    // runProgram hands environ to each child, so this variable chooses which settings folder every
    // scan reads.
    setenv("XDG_CONFIG_HOME", switchesOn.c_str(), 1);

    // Both captures in the same run, interleaved, so that the machine's
    // mood treats them alike.
    bool exact = true;
    struct Measure {
        // Each best starts at 1e9, so the first measurement always replaces it.
        double bare = 1e9, buffered = 1e9, scan = 1e9, withoutRecognition = 1e9;
        long frames = 0;
        std::string output, outputWithout;
    } measures[2];
    for (int r = 0; r < runs; ++r) {
        for (int e = 0; e < 2; ++e) {
            const std::string &path = e ? encryptedFile : file;
            Measure &m = measures[e];
            // Both loops keep the best of the runs; m.frames is left holding the frame count of
            // the last pass.
            m.bare = std::min(m.bare, bareLoop(path, m.frames));
            m.buffered = std::min(m.buffered, bareLoop(path, m.frames, true));
            // Points the children at the switches-off folder for one scan, then back, so only that
            // scan sees recognition off.
            const auto withoutRecognition = [&] {
                setenv("XDG_CONFIG_HOME", switchesOff.c_str(), 1);
                m.withoutRecognition = std::min(m.withoutRecognition, scan(cli, path, deployment, m.outputWithout));
                setenv("XDG_CONFIG_HOME", switchesOn.c_str(), 1);
            };
            // With and without in turns, each first every other run: the one
            // after may find the machine warmer.
            if (e == 0 && r % 2 == 1)
                withoutRecognition();
            // On run 0 the scan with recognition goes first, on run 1 the one without, and so on;
            // the encrypted capture gets only the scan with recognition.
            m.scan = std::min(m.scan, scan(cli, path, deployment, m.output));
            if (e == 0 && r % 2 == 0)
                withoutRecognition();
        }
    }
    for (int e = 0; e < 2; ++e) {
        const Measure &m = measures[e];
        std::ifstream expectedFile((e ? encryptedFile : file) + ".expected");
        std::stringstream expected;
        expected << expectedFile.rdbuf();
        // A byte-for-byte match: lines in another order or one extra line fail it.
        const bool same = m.output == expected.str();
        exact = exact && same;
        // Each rate divides the frames read by the matching best time.
        const auto read = static_cast<double>(m.frames);
        std::printf("%s\n", e ? "with TLS and QUIC connections (3 frames in 10)" : "plain HTTP browsing");
        std::printf("  frames                %ld\n", m.frames);
        std::printf("  bare libpcap loop     %.3f s  (%.0f frames/s)\n", m.bare, read / m.bare);
        std::printf("  bare loop, 1 MiB buf  %.3f s  (%.0f frames/s)\n", m.buffered, read / m.buffered);
        std::printf("  clipsnare-cli scan -r %.3f s  (%.0f frames/s)\n", m.scan, read / m.scan);
        std::printf("  ratio scan / bare     %.2f\n", m.scan / m.bare);
        std::printf("  ratio scan / buffered %.2f  (target <= 1.50)\n", m.scan / m.buffered);
        if (e == 0) {
            // On the plain capture, turning recognition off must not change a single printed line.
            exact = exact && m.outputWithout == m.output;
            std::printf("  scan, streams and media files not recognised %.3f s: recognition costs %+.1f%%%s\n",
                        m.withoutRecognition, (m.scan / m.withoutRecognition - 1.0) * 100.0,
                        m.outputWithout == m.output ? "" : " (NOT the same lines)");
        }
        std::printf("  lines printed         %ld, %s\n",
                    static_cast<long>(std::count(m.output.begin(), m.output.end(), '\n')),
                    same ? "exactly the expected ones" : "NOT the expected ones");
    }
    std::string output;

    const std::string gets = file + ".gets";
    long getFrames = 0;
    // The same regeneration rule as the two main captures: absent, or a frame count other than
    // --frames.
    if (access(gets.c_str(), R_OK) != 0 || (bareLoop(gets, getFrames), getFrames != frames)) {
        std::printf("generating %ld GET frames into %s\n", frames, gets.c_str());
        generateGets(gets, frames);
    }
    long peakKiB = 0;
    // One scan only, not the best of several runs.
    const double getSeconds = scan(cli, gets, deployment, output, &peakKiB);
    // Each distinct target is named once, so 1000 lines are expected whenever there are at least
    // 1000 frames.
    const long getLinks = std::count(output.begin(), output.end(), '\n');
    std::printf("only GET frames       %.3f s, %ld links, peak memory %.1f MiB  (target < 64)\n", getSeconds, getLinks,
                static_cast<double>(peakKiB) / 1024.0);

    const std::string streams = file + ".streams";
    // Only its absence triggers generation; an existing file is used as it is.
    if (access(streams.c_str(), R_OK) != 0) {
        std::printf("generating 1000 HLS streams into %s\n", streams.c_str());
        generateStreams(streams, 1000);
    }
    long streamsPeakKiB = 0;
    std::string streamLines;
    const double streamSeconds = scan(cli, streams, deployment, streamLines, &streamsPeakKiB);
    std::ifstream streamsExpectedFile(streams + ".expected");
    std::stringstream streamsExpected;
    streamsExpected << streamsExpectedFile.rdbuf();
    // Must equal the expected file exactly: one HLS Stream line per stream, in capture order.
    const bool streamsExact = streamLines == streamsExpected.str();
    std::printf("1000 HLS streams      %.3f s, %ld lines (%s), peak memory %.1f MiB  (target < 64)\n", streamSeconds,
                static_cast<long>(std::count(streamLines.begin(), streamLines.end(), '\n')),
                streamsExact ? "one per stream" : "NOT one per stream", static_cast<double>(streamsPeakKiB) / 1024.0);
    // Removes both settings folders; the capture files and the deployment file stay for the next
    // run.
    std::filesystem::remove_all(switchesOn);
    // Status 0 only if both captures printed exactly their expected lines, the plain one the same
    // lines without recognition, the GET capture 1000 lines, and the streams capture its expected
    // file.
    return exact && getLinks == 1000 && streamsExact ? 0 : 1;
}
