#include "capture/file_backend.h"
#include "capture/pcap_api.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pktwell {

namespace {

// Frames are small and many: a large stdio buffer saves most read calls.
constexpr std::size_t kFileBufferSize = 1 << 20;

const PcapApi &lib()
{
    return pcapApi();
}

} // namespace

std::unique_ptr<FileBackend> FileBackend::open(const char *path, std::string &why)
{
    FILE *file = std::fopen(path, "rb");
    if (!file) {
        why = std::string(path) + ": " + std::strerror(errno);
        return nullptr;
    }
    // glibc takes the size only with a buffer of the caller's.
    auto buffer = std::make_unique<char[]>(kFileBufferSize);
    std::setvbuf(file, buffer.get(), _IOFBF, kFileBufferSize);
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = lib().fopen_offline(file, error);
    if (!handle) {
        std::fclose(file);
        why = error;
        return nullptr;
    }
    return std::unique_ptr<FileBackend>(new FileBackend(handle, std::move(buffer)));
}

FileBackend::~FileBackend()
{
    lib().close(handle_); // closes the file before its buffer goes
}

CaptureBackend::Next FileBackend::next(pcap_pkthdr *&header, const u_char *&data, int)
{
    if (ended_)
        return Next::Ended;
    const int r = lib().next_ex(handle_, &header, &data);
    if (r == 1)
        return Next::Frame;
    ended_ = true;
    if (r == PCAP_ERROR) {
        reason_ = std::string("Capture file ends early: ") + lib().geterr(handle_);
        return Next::Failed;
    }
    return Next::Ended;
}

bool FileBackend::stats(pcap_stat &)
{
    reason_ = "a capture file has no counters";
    return false;
}

int FileBackend::send(const std::uint8_t *, std::size_t)
{
    return -1;
}

} // namespace pktwell
