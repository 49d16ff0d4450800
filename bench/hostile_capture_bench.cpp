// clipsnare-cli scan -r over captures a hostile page or server can cause,
// each beside an ordinary capture of the same size, in the same run: a
// DASH manifest of 100 bare representations with a template of a
// millisecond's segments over 9,999 hours (3.6 KB), and an HTTP/2 session
// inside TLS (with its key log) whose response header blocks are one-byte
// references to a 4,000-byte table entry (270 KB), beside an HTTP/2 session
// of ordinary playlists. Wall time, CPU time and peak memory of each scan;
// another binary (an older build) can be timed beside with --other.
//
//   hostile_capture_bench [--runs N] [--other PATH/clipsnare-cli]
#include "program_run.h"
#include "support/hostile_manifests.h"
#include "support/packet_builder.h"
#include "support/tls_pair.h"

#include <pcap/pcap.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

const Endpoint kClient{"192.0.2.10", 40000}, kServer{"198.51.100.7", 80};

std::size_t write(const std::string &path, const std::vector<Bytes> &frames)
{
    pcap_t *dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t *dumper = pcap_dump_open(dead, path.c_str());
    if (!dumper)
        std::exit(1);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        pcap_pkthdr header{};
        header.caplen = header.len = static_cast<bpf_u_int32>(frames[i].size());
        header.ts.tv_sec = 1'800'000'000 + static_cast<long>(i / 1000);
        header.ts.tv_usec = static_cast<long>(i % 1000) * 1000;
        pcap_dump(reinterpret_cast<u_char *>(dumper), &header, frames[i].data());
    }
    pcap_dump_close(dumper);
    pcap_close(dead);
    FILE *f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return static_cast<std::size_t>(size);
}

std::string response(const std::string &type, const std::string &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size())
           + "\r\n\r\n" + body;
}

std::string request(const std::string &path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: media.example.test\r\nUser-Agent: Bench/1\r\nAccept: */*\r\n\r\n";
}

std::vector<Bytes> dashBomb()
{
    const std::string mpd = dashBombManifest(100);
    TcpConversation c(kClient, kServer);
    c.clientSends(request("/bomb.mpd"));
    c.serverSends(response("application/dash+xml", mpd));
    return c.frames();
}

std::string h2Frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream, const std::string &payload)
{
    std::string f;
    for (int shift : {16, 8, 0})
        f += static_cast<char>(payload.size() >> shift);
    f += static_cast<char>(type);
    f += static_cast<char>(flags);
    for (int shift : {24, 16, 8, 0})
        f += static_cast<char>(stream >> shift);
    return f + payload;
}

// HTTP/2 inside TLS: requests of the static table's GET, each answered by
// `answer(stream)`, until the server has sent `size` bytes. The key log is
// written to `keys`.
template <class Answer> std::vector<Bytes> h2Session(std::size_t size, const std::string &keys, Answer answer)
{
    TlsPair pair({.version = 0x0304, .alpn = "h2"});
    if (!pair.handshaken())
        std::exit(1);
    pair.clientSends("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + h2Frame(4, 0, 0, ""));
    pair.serverSends(h2Frame(4, 0, 0, ""));
    std::size_t sent = 0;
    for (std::uint32_t stream = 1; sent < size; stream += 2) {
        pair.clientSends(h2Frame(1, 0x5, stream, std::string("\x82\x84\x87\x41\x12media.example.test", 23)));
        const std::string reply = answer(stream);
        pair.serverSends(reply);
        sent += reply.size();
    }
    // A key log is private, as the browser's must be.
    const int fd = ::open(keys.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, pair.keyLog().data(), pair.keyLog().size()) != static_cast<ssize_t>(pair.keyLog().size()))
        std::exit(1);
    ::close(fd);
    return tcpFramesOf(pair.flights(), {"192.0.2.10", 40001}, {"198.51.100.7", 443});
}

// Each block first puts a 4,000-byte value in the dynamic table, then
// names it again byte by byte.
std::vector<Bytes> hpackBomb(std::size_t size, const std::string &keys)
{
    std::string entry = "\x40\x01x\x7f";
    for (int rest = 4000 - 127; rest > 0; rest >>= 7)
        entry += static_cast<char>(rest >= 128 ? 0x80 | (rest & 0x7f) : rest);
    entry += std::string(4000, 'v');
    return h2Session(size, keys, [&](std::uint32_t stream) {
        return h2Frame(1, 0x5, stream, "\x88" + (stream == 1 ? entry : "") + std::string(16'000, '\xbe'));
    });
}

std::vector<Bytes> ordinaryH2(std::size_t size, const std::string &keys)
{
    return h2Session(size, keys, [](std::uint32_t stream) {
        const std::string body = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\ns" + std::to_string(stream)
                                 + ".ts\n#EXT-X-ENDLIST\n" + std::string(8'000, '#');
        // :status 200, content-type as a literal without indexing.
        return h2Frame(1, 0x4, stream, std::string("\x88\x0f\x10\x1d", 4) + "application/vnd.apple.mpegurl")
               + h2Frame(0, 0x1, stream, body);
    });
}

// Keep-alive requests for small playlists, until `size` bytes of frames.
std::vector<Bytes> ordinary(std::size_t size)
{
    TcpConversation c(kClient, kServer);
    std::size_t total = 0;
    for (int i = 0; total < size; ++i) {
        const std::string body = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\ns" + std::to_string(i)
                                 + ".ts\n#EXTINF:4,\nt" + std::to_string(i) + ".ts\n#EXT-X-ENDLIST\n";
        const std::string asked = request("/p" + std::to_string(i) + ".m3u8");
        const std::string answer = response("application/vnd.apple.mpegurl", body);
        c.clientSends(asked);
        c.serverSends(answer);
        total += asked.size() + answer.size() + 2 * 54;
    }
    return c.frames();
}

struct Best {
    ProgramRun run;
    void take(const ProgramRun &r)
    {
        if (run.seconds == 0 || r.seconds < run.seconds)
            run = r;
    }
};

Best scan(const std::string &cli, const std::string &path, const std::string &keys, int runs)
{
    Best best;
    for (int r = 0; r < runs; ++r) {
        std::vector<std::string> arguments = {cli, "scan", "-r", path, "--no-config", "-q"};
        if (!keys.empty())
            arguments.insert(arguments.end(), {"--keylog", keys});
        const ProgramRun run = runProgram(arguments);
        if (!run.succeeded) {
            std::fprintf(stderr, "%s scan -r %s failed\n", cli.c_str(), path.c_str());
            std::exit(1);
        }
        best.take(run);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 3;
    std::string other;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--other"))
            other = argv[i + 1];
    }
    char folder[] = "/tmp/hostile-captures-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string dir = folder;
    struct Capture {
        std::string name, path;
        std::size_t bytes;
        std::string keys;
    };
    std::vector<Capture> captures;
    const std::size_t dashBytes = write(dir + "/dash-bomb.pcap", dashBomb());
    captures.push_back({"DASH manifest bomb", dir + "/dash-bomb.pcap", dashBytes});
    captures.push_back({"ordinary HTTP/1", dir + "/ordinary-small.pcap",
                        write(dir + "/ordinary-small.pcap", ordinary(dashBytes / 2))});
    const std::size_t hpackBytes = write(dir + "/hpack-bomb.pcap", hpackBomb(260'000, dir + "/hpack.keys"));
    captures.push_back({"HPACK bomb", dir + "/hpack-bomb.pcap", hpackBytes, dir + "/hpack.keys"});
    captures.push_back({"ordinary HTTP/2", dir + "/ordinary-h2.pcap",
                        write(dir + "/ordinary-h2.pcap", ordinaryH2(hpackBytes, dir + "/ordinary.keys")),
                        dir + "/ordinary.keys"});

    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string exe(self, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    std::vector<std::pair<std::string, std::string>> programs = {
        {"this build", exe.substr(0, exe.rfind('/')) + "/clipsnare-cli"}};
    if (!other.empty())
        programs.emplace_back("other", other);
    for (const Capture &c : captures)
        for (const auto &[label, cli] : programs) {
            const Best b = scan(cli, c.path, c.keys, runs);
            std::printf("%-20s %8zu bytes  %-10s  wall %8.3f s  CPU %8.3f s  peak %7ld KiB\n", c.name.c_str(), c.bytes,
                        label.c_str(), b.run.seconds, b.run.cpuSeconds, b.run.peakKiB);
        }
    for (const Capture &c : captures) {
        std::remove(c.path.c_str());
        if (!c.keys.empty())
            std::remove(c.keys.c_str());
    }
    rmdir(folder);
    return 0;
}
