// clipsnare-capture: the one program that holds capture rights. It opens
// one adapter as its arguments say, sets the filter in the kernel, gives up
// every capability, then writes the frames to its standard output as pcap
// records; or, given a frame ring (--ring 3), into the ring, its standard
// output saying after the pcap file header how far it has written (8
// bytes, host order). Its standard input takes "stats" and "send N" (N
// bytes follow); its standard error answers, a line each ("open LINKTYPE
// SNAPLEN", "stats RECEIVED DROPPED IFDROPPED", "sent 0|-1", "error
// TEXT"). It ends when its reader or its parent goes. It never reads the
// frames it passes.
#include "helper_options.h"
#include "privileges.h"
#include "ring_writer.h"

#include <pcap/pcap.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace capture_helper;

constexpr int kUsage = 2, kCannotOpen = 3, kCannotDrop = 4, kLost = 5;
constexpr std::size_t kLargestSend = 65535 + 64;

void status(const std::string &line)
{
    const std::string text = line + '\n';
    // Short writes on a pipe of this size do not happen; a failed one
    // means the reader is gone, which the main loop sees next.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

bool writeAll(int fd, const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The records of one pass over the ring, written with one call. Grown, never
// zero-filled: every byte of it is copied in before it is written out.
struct Batch {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t used = 0, capacity = 0;

    std::uint8_t *take(std::size_t size)
    {
        if (capacity - used < size) {
            const std::size_t grown = std::max(capacity * 2, used + size);
            auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
            if (used > 0)
                std::memcpy(larger.get(), bytes.get(), used);
            bytes = std::move(larger);
            capacity = grown;
        }
        std::uint8_t *at = bytes.get() + used;
        used += size;
        return at;
    }
};

// Where a pass over the kernel's ring puts its frames: a batch for the
// pipe, or the frame ring.
struct Output {
    Batch batch;
    RingWriter *ring = nullptr;
    std::uint64_t told = 0; // the position the reader was last given
    bool lost = false; // the reader went, or its count is no count
};

// Tells the reader how far the ring is written; false when it is gone.
bool tell(Output &out)
{
    if (!out.ring || out.ring->written() == out.told)
        return true;
    const std::uint64_t written = out.ring->written();
    if (!writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t *>(&written), sizeof written))
        return false;
    out.told = written;
    return true;
}

void takeFrame(u_char *user, const pcap_pkthdr *header, const u_char *bytes)
{
    auto &out = *reinterpret_cast<Output *>(user);
    const std::uint32_t head[4] = {static_cast<std::uint32_t>(header->ts.tv_sec),
                                   static_cast<std::uint32_t>(header->ts.tv_usec), header->caplen, header->len};
    if (!out.ring) {
        std::uint8_t *at = out.batch.take(sizeof head + header->caplen);
        std::memcpy(at, head, sizeof head);
        std::memcpy(at + sizeof head, bytes, header->caplen);
        return;
    }
    if (out.lost)
        return;
    // A full ring: the reader learns what is there and gets a moment; the
    // kernel's ring holds what arrives meanwhile.
    const auto wait = [&out] {
        pollfd reader{STDOUT_FILENO, 0, 0};
        return tell(out) && poll(&reader, 1, 1) >= 0 && !(reader.revents & (POLLERR | POLLHUP));
    };
    out.lost = !out.ring->put(head, bytes, wait);
}

pcap_t *openAdapter(const HelperOptions &options, std::string &why)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = pcap_create(options.adapter.c_str(), error);
    if (!handle) {
        why = error;
        return nullptr;
    }
    pcap_set_snaplen(handle, options.snapLength);
    pcap_set_promisc(handle, options.promiscuous ? 1 : 0);
    pcap_set_timeout(handle, options.timeoutMs);
    if (options.kernelBufferBytes > 0)
        pcap_set_buffer_size(handle, options.kernelBufferBytes);
    const int activated = pcap_activate(handle);
    if (activated < 0) {
        why = activated == PCAP_ERROR ? pcap_geterr(handle) : pcap_statustostr(activated);
        pcap_close(handle);
        return nullptr;
    }
    if (!options.filter.empty()) {
        bpf_program program{};
        if (pcap_compile(handle, &program, options.filter.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0
            || pcap_setfilter(handle, &program) != 0) {
            why = pcap_geterr(handle);
            pcap_freecode(&program);
            pcap_close(handle);
            return nullptr;
        }
        pcap_freecode(&program);
    }
    return handle;
}

// The commands that have come whole; false when input is malformed.
bool obey(pcap_t *handle, std::string &input)
{
    while (true) {
        const std::size_t end = input.find('\n');
        if (end == std::string::npos)
            return input.size() < 64;
        const std::string line = input.substr(0, end);
        if (line == "stats") {
            pcap_stat st{};
            if (pcap_stats(handle, &st) != 0)
                status(std::string("error ") + pcap_geterr(handle));
            else
                status("stats " + std::to_string(st.ps_recv) + ' ' + std::to_string(st.ps_drop) + ' '
                       + std::to_string(st.ps_ifdrop));
            input.erase(0, end + 1);
        } else if (line.rfind("send ", 0) == 0) {
            const std::size_t size = std::strtoul(line.c_str() + 5, nullptr, 10);
            if (size == 0 || size > kLargestSend)
                return false;
            if (input.size() < end + 1 + size)
                return true; // the frame is on its way
            const int sent = pcap_sendpacket(handle, reinterpret_cast<const u_char *>(input.data() + end + 1),
                                             static_cast<int>(size));
            status(sent == 0 ? "sent 0" : "sent -1");
            input.erase(0, end + 1 + size);
        } else {
            return false;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    clearEnvironment();
    std::signal(SIGPIPE, SIG_IGN);
    std::string why;
    const std::optional<HelperOptions> options = parseOptions(argc, argv, why);
    closeInheritedDescriptors(options && options->ringFd == 3);
    if (!options) {
        status("error " + why);
        return kUsage;
    }
    RingWriter ring;
    if (options->ringFd >= 0 && !ring.attach(options->ringFd, why)) {
        status("error " + why);
        return kUsage;
    }
    pcap_t *handle = openAdapter(*options, why);
    // Closed however the helper ends.
    const std::unique_ptr<pcap_t, decltype(&pcap_close)> closing(handle, &pcap_close);
    if (!handle) {
        status("error " + why);
        return kCannotOpen;
    }
    // The packet socket, for reading and sending, is open: nothing more
    // needs a right.
    if (!dropCapabilities(why)) {
        status("error " + why);
        return kCannotDrop;
    }
    if (!endWithParent())
        return kLost;
    if (pcap_setnonblock(handle, 1, nullptr) != 0) {
        status(std::string("error ") + pcap_geterr(handle));
        return kCannotOpen;
    }

    const std::uint32_t fileHeader[6] = {0xa1b2c3d4,
                                         2 | (4u << 16), // version 2.4
                                         0,
                                         0,
                                         static_cast<std::uint32_t>(pcap_snapshot(handle)),
                                         static_cast<std::uint32_t>(pcap_datalink(handle))};
    if (!writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t *>(fileHeader), sizeof fileHeader))
        return kLost;
    status("open " + std::to_string(pcap_datalink(handle)) + ' ' + std::to_string(pcap_snapshot(handle)));

    Output out;
    if (options->ringFd >= 0)
        out.ring = &ring;
    std::string input;
    pollfd watched[3] = {{pcap_get_selectable_fd(handle), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
    while (true) {
        if (poll(watched, 3, options->timeoutMs) < 0 && errno != EINTR)
            return kLost;
        // A reader that is gone shows as an error on the output.
        if (watched[2].revents & (POLLERR | POLLHUP))
            return 0;
        if (watched[1].revents & (POLLIN | POLLHUP)) {
            char chunk[4096];
            const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n == 0)
                return 0; // the control channel closed: the reader is done
            if (n > 0) {
                input.append(chunk, static_cast<std::size_t>(n));
                if (!obey(handle, input)) {
                    status("error a command it does not know");
                    return kUsage;
                }
            }
        }
        out.batch.used = 0;
        const int taken = pcap_dispatch(handle, -1, takeFrame, reinterpret_cast<u_char *>(&out));
        if (taken == PCAP_ERROR) {
            status(std::string("error ") + pcap_geterr(handle));
            return kLost;
        }
        if (out.lost || !tell(out))
            return 0;
        if (out.batch.used > 0 && !writeAll(STDOUT_FILENO, out.batch.bytes.get(), out.batch.used))
            return 0;
    }
}
