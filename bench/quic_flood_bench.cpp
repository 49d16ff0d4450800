// clipsnare-cli scan -r over floods of QUIC datagrams, in the same run:
// 20,000 datagrams packed with 120 ten-byte long-header "Initial" packets,
// 20,000 packed with the smallest Initials a reader would open (38 each),
// every packet to its own connection id (what once cost a key derivation
// per packet), beside 20,000 ordinary junk Initials of 1,200 bytes (one
// derivation each). The floods must not take much longer than the junk.
//
//   quic_flood_bench [--datagrams N] [--runs N]
#include "program_run.h"
#include "support/packet_builder.h"

#include <pcap/pcap.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern char **environ;

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

enum class Flood { Tiny, Smallest, Junk };

// 120 packets of ten bytes: no connection ids, no token, a length of one and
// that one byte.
Bytes tinyDatagram(std::mt19937 &random)
{
    Bytes d;
    for (int i = 0; i < 120; ++i)
        d.insert(d.end(), {0xC0, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, static_cast<std::uint8_t>(random())});
    return d;
}

// Packets of the smallest length a reader would ever open: room for the
// header protection's sample, nothing more.
Bytes packedDatagram(std::mt19937 &random)
{
    Bytes d;
    while (d.size() + 31 <= 1200) {
        Bytes p = {0xC0, 0x00, 0x00, 0x00, 0x01, 0x08};
        for (int i = 0; i < 8; ++i)
            p.push_back(static_cast<std::uint8_t>(random()));
        p.insert(p.end(), {0x00, 0x00, 0x14}); // no source id, no token, length 20
        for (int i = 0; i < 20; ++i)
            p.push_back(static_cast<std::uint8_t>(random()));
        d.insert(d.end(), p.begin(), p.end());
    }
    d.resize(1200, 0);
    return d;
}

Bytes junkInitial(std::mt19937 &random)
{
    Bytes p = {0xC0, 0x00, 0x00, 0x00, 0x01, 0x08};
    for (int i = 0; i < 8; ++i)
        p.push_back(static_cast<std::uint8_t>(random()));
    p.insert(p.end(), {0x00, 0x00, 0x44, 0x9E}); // length 1182: the rest of the datagram
    while (p.size() < 1200)
        p.push_back(static_cast<std::uint8_t>(random()));
    return p;
}

void write(const std::string &path, int datagrams, Flood flood)
{
    std::mt19937 random(static_cast<unsigned>(flood) + 7);
    pcap_t *dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t *dumper = pcap_dump_open(dead, path.c_str());
    if (!dumper)
        std::exit(1);
    for (int i = 0; i < datagrams; ++i) {
        const Bytes payload = flood == Flood::Tiny       ? tinyDatagram(random)
                              : flood == Flood::Smallest ? packedDatagram(random)
                                                         : junkInitial(random);
        const Bytes frame = udpDatagram({}, {"192.0.2.10", static_cast<std::uint16_t>(40000 + i % 20000)},
                                        {"198.51.100.7", 443}, payload);
        pcap_pkthdr header{};
        header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
        header.ts.tv_sec = i / 1000;
        pcap_dump(reinterpret_cast<u_char *>(dumper), &header, frame.data());
    }
    pcap_dump_close(dumper);
    pcap_close(dead);
}

double scan(const std::string &cli, const std::string &path)
{
    const ProgramRun run = runProgram({cli, "scan", "-r", path});
    if (!run.succeeded)
        std::exit(1);
    return run.seconds;
}

} // namespace

int main(int argc, char **argv)
{
    int datagrams = 20000, runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--datagrams"))
            datagrams = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
    }
    char folder[] = "/tmp/quic-flood-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string tiny = std::string(folder) + "/tiny.pcap", packed = std::string(folder) + "/packed.pcap",
                      junk = std::string(folder) + "/junk.pcap";
    write(tiny, datagrams, Flood::Tiny);
    write(packed, datagrams, Flood::Smallest);
    write(junk, datagrams, Flood::Junk);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string dir = std::string(self, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    const std::string cli = dir.substr(0, dir.rfind('/')) + "/clipsnare-cli";
    double tinyBest = 1e9, packedBest = 1e9, junkBest = 1e9;
    for (int r = 0; r < runs; ++r) {
        tinyBest = std::min(tinyBest, scan(cli, tiny));
        packedBest = std::min(packedBest, scan(cli, packed));
        junkBest = std::min(junkBest, scan(cli, junk));
    }
    std::printf("datagrams %d: 120 ten-byte Initials %.3f s (%.2fx), 38 smallest Initials %.3f s (%.2fx), "
                "junk Initials %.3f s\n",
                datagrams, tinyBest, tinyBest / junkBest, packedBest, packedBest / junkBest, junkBest);
    for (const std::string &path : {tiny, packed, junk})
        std::remove(path.c_str());
    rmdir(folder);
    return std::max(tinyBest, packedBest) / junkBest <= 2.0 ? 0 : 1;
}
