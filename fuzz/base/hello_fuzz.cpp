// A run of captured frames through the reader of encrypted connections'
// server names, with small bounds so that eviction and give-up paths run
// too. The input: one byte choosing the link type, then frames, each after
// its 2-byte length. Whatever comes, the reader stays within its bounds, and
// a frame (one datagram) costs at most one key derivation and a few packet
// openings: work is counted, not timed.
#include "traffic/encrypted_hosts.h"
#include "traffic/hello_reader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const int kLinkTypes[] = {1, 113, 276, 12, 0, 108, 228, 229};
    if (size < 1)
        return 0;
    const int linkType = kLinkTypes[data[0] % std::size(kLinkTypes)];
    traffic::HelloReader::Limits limits;
    limits.connections = 8;
    limits.bytesPerConnection = 4096;
    limits.heldBytes = 12000;
    std::int64_t now = 0;
    traffic::HelloReader reader(limits, [&now] { return now += 7000; });
    traffic::EncryptedHostFilter filter(config::DeploymentConfig::builtIn());
    traffic::EncryptedHello hello;
    std::size_t at = 1;
    while (size - at >= 2) {
        const std::size_t length = std::min<std::size_t>(std::size_t{data[at]} << 8 | data[at + 1], size - at - 2);
        const traffic::HelloReader::Work before = reader.work();
        if (reader.read({data + at + 2, length}, linkType, hello))
            filter.report(hello);
        at += 2 + length;
        if (reader.connections() > limits.connections || reader.heldBytes() > limits.heldBytes)
            std::abort();
        const traffic::HelloReader::Work after = reader.work();
        if (after.keyDerivations - before.keyDerivations > 1
            || after.packetOpenings - before.packetOpenings
                   > static_cast<std::uint64_t>(traffic::HelloReader::kMostOpeningsPerDatagram))
            std::abort();
    }
    return 0;
}
