// Peak memory of the decrypting scan where its tables are largest: a
// capture of 100,000 half-open TLS connections (a SYN and a client hello
// each, never answered, so every one is taken up and waits) and a key log
// of 100,000 lines (each its own connection, none in the capture). Prints
// the peak resident memory of `clipsnare-cli scan -r FILE --keylog KEYS`
// beside the same scan without the key log; target below 64 MiB.
//
//   tls_memory_bench [--connections N] [--lines N]
#include "program_run.h"
#include "support/packet_builder.h"

#include <pcap/pcap.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char **environ;

namespace {

long peakKiB(std::vector<std::string> args)
{
    const ProgramRun run = runProgram(std::move(args));
    if (!run.succeeded) {
        std::fprintf(stderr, "scan failed\n");
        std::exit(1);
    }
    return run.peakKiB;
}

} // namespace

int main(int argc, char **argv)
{
    int connections = 100000, lines = 100000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--connections"))
            connections = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--lines"))
            lines = std::atoi(argv[i + 1]);
    }
    const std::string cli = CLIPSNARE_BIN_DIR "/clipsnare-cli";
    const std::string capture = "/tmp/clipsnare-tls-memory.pcap", keys = "/tmp/clipsnare-tls-memory.keys";

    pcap_t *dead = pcap_open_dead(DLT_EN10MB, 65536);
    pcap_dumper_t *dump = pcap_dump_open(dead, capture.c_str());
    const testsupport::Bytes hello =
        testsupport::tlsRecords(testsupport::clientHello({.serverName = "media.example.test", .keyShareBytes = 1216}));
    const testsupport::Framing ethernet;
    for (int c = 0; c < connections; ++c) {
        const testsupport::Endpoint client{"10." + std::to_string(c >> 16 & 255) + "." + std::to_string(c >> 8 & 255)
                                               + "." + std::to_string(c & 255),
                                           static_cast<std::uint16_t>(1024 + c % 60000)};
        const testsupport::Endpoint server{"198.51.100.7", 443};
        for (const testsupport::Bytes &frame :
             {testsupport::tcpSegment(ethernet, client, server, 1000, testsupport::kSyn),
              testsupport::tcpSegment(ethernet, client, server, 1001, testsupport::kAck | testsupport::kPush, hello)}) {
            pcap_pkthdr header{};
            header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
            pcap_dump(reinterpret_cast<u_char *>(dump), &header, frame.data());
        }
    }
    pcap_dump_close(dump);
    pcap_close(dead);

    std::mt19937_64 random(7);
    std::ofstream out(keys);
    char hex[3];
    for (int l = 0; l < lines; ++l) {
        std::string line = "CLIENT_RANDOM ";
        for (int i = 0; i < 32; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(random() & 255));
            line += hex;
        }
        line += ' ' + std::string(96, 'a') + '\n';
        out << line;
    }
    out.close();

    const long without = peakKiB({cli, "scan", "-r", capture});
    const long with = peakKiB({cli, "scan", "-r", capture, "--keylog", keys, "--stats"});
    std::printf("%d half-open TLS connections, key log of %d lines\n", connections, lines);
    std::printf("  scan -r                 peak %.1f MiB\n", without / 1024.0);
    std::printf("  scan -r --keylog        peak %.1f MiB  (target < 64)\n", with / 1024.0);
    std::remove(capture.c_str());
    std::remove(keys.c_str());
    return with / 1024.0 < 64 ? 0 : 1;
}
