#include "tls/pcapng_secrets.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tls {

namespace {

constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kSecretsBlock = 0x0000000A;
constexpr std::uint32_t kTlsKeyLog = 0x544C534B; // "TLSK"
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;

std::uint32_t word(const std::uint8_t *p, bool swapped)
{
    const std::uint32_t little = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    const std::uint32_t big = p[3] | p[2] << 8 | p[1] << 16 | static_cast<std::uint32_t>(p[0]) << 24;
    return swapped ? big : little;
}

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

namespace {

// A window of the file mapped at a time: the walk touches block headers
// only, the capture is not copied once more before the scan, and what is
// resident stays bounded whatever the file's size.
class MappedWindow {
public:
    MappedWindow(int fd, std::size_t fileSize) : fd_(fd), fileSize_(fileSize) {}
    ~MappedWindow() { unmap(); }

    // The bytes [at, at + length), or null when they lie past the file's end
    // or cannot be mapped.
    const std::uint8_t *bytes(std::size_t at, std::size_t length)
    {
        if (length > fileSize_ || at > fileSize_ - length)
            return nullptr;
        if (!data_ || at < start_ || at + length > start_ + size_) {
            unmap();
            const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
            start_ = at / page * page;
            size_ = std::min(fileSize_ - start_, std::max(kWindow, at + length - start_));
            void *mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, static_cast<off_t>(start_));
            if (mapped == MAP_FAILED)
                return nullptr;
            data_ = static_cast<const std::uint8_t *>(mapped);
            madvise(const_cast<std::uint8_t *>(data_), size_, MADV_SEQUENTIAL);
        }
        return data_ + (at - start_);
    }

private:
    static constexpr std::size_t kWindow = 4u << 20;
    void unmap()
    {
        if (data_)
            munmap(const_cast<std::uint8_t *>(data_), size_);
        data_ = nullptr;
    }
    int fd_;
    std::size_t fileSize_;
    const std::uint8_t *data_ = nullptr;
    std::size_t start_ = 0, size_ = 0;
};

} // namespace

EmbeddedSecrets readPcapngSecrets(const std::string &path, KeyLog &log)
{
    EmbeddedSecrets found;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        found.readable = false;
        return found;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return found;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    MappedWindow file(fd, size);

    // The section header's magic reads the same in either byte order; its
    // byte-order field tells how the file's numbers are written.
    bool swapped = false;
    std::size_t at = 0;
    const std::uint8_t *first = file.bytes(0, 12);
    if (first && word(first, false) == kSectionHeader) {
        while (const std::uint8_t *block = file.bytes(at, 12)) {
            const bool section = word(block, false) == kSectionHeader;
            if (section) {
                // A new section may change the byte order.
                if (word(block + 8, false) == kByteOrderMagic)
                    swapped = false;
                else if (word(block + 8, true) == kByteOrderMagic)
                    swapped = true;
                else
                    break;
            }
            const std::uint32_t length = word(block + 4, swapped);
            if (length < 12 || length % 4 != 0 || length > size - at)
                break; // a damaged file: what was found so far stands
            if (!section && word(block, swapped) == kSecretsBlock && length >= 20) {
                const std::uint8_t *whole = file.bytes(at, length);
                if (!whole)
                    break;
                const std::uint32_t secretsType = word(whole + 8, swapped);
                const std::uint32_t secretsLength = word(whole + 12, swapped);
                if (secretsType == kTlsKeyLog && secretsLength <= length - 20) {
                    ++found.blocks;
                    addLines({reinterpret_cast<const char *>(whole + 16), secretsLength}, log, found);
                }
            }
            at += length;
        }
    }
    ::close(fd);
    return found;
}

} // namespace tls
