// The TLS key log embedded in a pcapng capture file (its Decryption Secrets
// Blocks). libpcap hands out packets only, so the file's blocks are walked
// here once before the capture reads it: only block headers and secrets
// blocks are read, the packets are skipped over.
#pragma once

#include "tls/key_log.h"

#include <string>

namespace tls {

struct EmbeddedSecrets {
    bool readable = true; // false: the file could not be opened or walked
    std::size_t blocks = 0; // TLS key log blocks found
    std::size_t lines = 0; // secrets stored from them
};

// A file that is not pcapng (a classic libpcap file) has no such blocks.
EmbeddedSecrets readPcapngSecrets(const std::string &path, KeyLog &log);

} // namespace tls
