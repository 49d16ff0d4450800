/*
 * Scans a pcapng capture block by block for TLS key log secrets and passes their lines to the key
 * log. Each section header sets the byte order for the blocks after it. Other blocks are skipped
 * by seeking past their total length, and a short or damaged block ends the scan while keeping
 * what was already found.
 */
#include "tls/pcapng_secrets.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace tls {

namespace {

constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kSecretsBlock = 0x0000000A;
constexpr std::uint32_t kTlsKeyLog = 0x544C534B; // "TLSK"
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
// A secrets block beyond this is not a browser's key log.
constexpr std::uint32_t kLargestSecretsBlock = 64u << 20;

// Reads four bytes as little-endian, or as big-endian when swapped. The top byte is cast first so
// that shifting it into bit 31 stays unsigned.
std::uint32_t word(const std::uint8_t *p, bool swapped)
{
    const std::uint32_t little = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    const std::uint32_t big = p[3] | p[2] << 8 | p[1] << 16 | static_cast<std::uint32_t>(p[0]) << 24;
    return swapped ? big : little;
}

// Feeds each newline-ended piece to the log and counts those it accepts. A final piece without a
// newline is still fed, but a trailing newline adds no empty line.
void addLines(std::string_view text, KeyLog &log, EmbeddedSecrets &found)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (log.addLine(text.substr(0, end)))
            ++found.lines;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

} // namespace

EmbeddedSecrets readPcapngSecrets(const std::string &path, KeyLog &log)
{
    EmbeddedSecrets found;
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rbe"), std::fclose);
    if (!file) {
        found.readable = false;
        return found;
    }
    std::uint8_t header[12];
    if (std::fread(header, 1, 12, file.get()) != 12)
        return found;
    // The section header's magic reads the same in either byte order; its
    // byte-order field tells how the file's numbers are written.
    if (word(header, false) != kSectionHeader)
        return found; // not pcapng
    // A big-endian file stores this field as 1A 2B 3C 4D, which reads little-endian as 0x4D3C2B1A.
    // The file is then taken as swapped, and the field must match when read big-endian.
    bool swapped = word(header + 8, false) != kByteOrderMagic;
    if (swapped && word(header + 8, true) != kByteOrderMagic)
        return found;
    long blockStart = 0;
    std::vector<std::uint8_t> body;
    for (;;) {
        if (std::fseek(file.get(), blockStart, SEEK_SET) != 0 || std::fread(header, 1, 8, file.get()) != 8)
            break;
        // Tested unswapped because the section header magic reads the same in either order, and
        // the new section's byte order is not yet known.
        const std::uint32_t type = word(header, false) == kSectionHeader ? kSectionHeader : word(header, swapped);
        if (type == kSectionHeader) {
            // A new section may change the byte order.
            std::uint8_t magic[4];
            if (std::fread(magic, 1, 4, file.get()) != 4)
                break;
            if (word(magic, false) == kByteOrderMagic)
                swapped = false;
            else if (word(magic, true) == kByteOrderMagic)
                swapped = true;
            else
                break;
        }
        const std::uint32_t length = word(header + 4, swapped);
        if (length < 12 || length % 4 != 0)
            break; // a damaged file: what was found so far stands
        if (type == kSecretsBlock && length <= kLargestSecretsBlock) {
            // The length counts the type, the length and the trailing length copy, 12 bytes in
            // all. A 40-byte block has a 28-byte body: 8 bytes for the secrets type and length,
            // and up to 20 bytes of text.
            body.resize(length - 12);
            if (std::fread(body.data(), 1, body.size(), file.get()) != body.size() || body.size() < 8)
                break;
            const std::uint32_t secretsType = word(body.data(), swapped);
            const std::uint32_t secretsLength = word(body.data() + 4, swapped);
            if (secretsType == kTlsKeyLog && secretsLength <= body.size() - 8) {
                ++found.blocks;
                addLines({reinterpret_cast<const char *>(body.data() + 8), secretsLength}, log, found);
            }
            // Wipes the key material from the reused buffer before the next block is read.
            OPENSSL_cleanse(body.data(), body.size());
        }
        blockStart += static_cast<long>(length);
    }
    return found;
}

} // namespace tls
