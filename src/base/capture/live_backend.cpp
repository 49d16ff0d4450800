/*
 * Opens an adapter in this process through the pcap function table and reads it. open creates the
 * handle, sets snap length, promiscuous mode, timeout and any kernel buffer before activating it,
 * as libpcap takes those only before activation, then makes it non-blocking; next alternates
 * non-blocking reads with polls of the handle's descriptor until a frame, a failure or the
 * deadline.
 */
#include "capture/live_backend.h"
#include "capture/pcap_api.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace pktwell {

namespace {

// Every libpcap call goes through the writable table pcapApi returns.
const PcapApi &lib()
{
    return pcapApi();
}

} // namespace

std::unique_ptr<LiveBackend> LiveBackend::open(const LiveOptions &options, std::string &why)
{
    // libpcap writes its reason here when create or setnonblock fails.
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = lib().create(options.adapter.c_str(), error);
    if (!handle) {
        why = error;
        return nullptr;
    }
    lib().set_snaplen(handle, options.snapLength);
    lib().set_promisc(handle, options.promiscuous ? 1 : 0);
    lib().set_timeout(handle, options.timeoutMs);
    if (options.kernelBufferBytes > 0)
        lib().set_buffer_size(handle, options.kernelBufferBytes);
    // Only a negative result is an error; a positive one is a warning and the handle is kept.
    if (lib().activate(handle) < 0) {
        why = lib().geterr(handle);
        lib().close(handle);
        return nullptr;
    }
    // On Linux a blocking read may never return once traffic stops: the
    // handle is non-blocking and the wait is a poll.
    if (lib().setnonblock(handle, 1, error) < 0) {
        why = error;
        lib().close(handle);
        return nullptr;
    }
    return std::unique_ptr<LiveBackend>(new LiveBackend(handle));
}

LiveBackend::~LiveBackend()
{
    lib().close(handle_);
}

CaptureBackend::Next LiveBackend::next(pcap_pkthdr *&header, const u_char *&data, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    const bool waitForever = waitMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    // get_selectable_fd gives -1 where the handle cannot be polled; the loop then sleeps at most 1
    // ms between reads.
    const int fd = lib().get_selectable_fd(handle_);
    for (;;) {
        // next_ex gives 1 for a frame, 0 when none is ready on a non-blocking handle, and a
        // negative value on error.
        const int r = lib().next_ex(handle_, &header, &data);
        if (r == 1)
            return Next::Frame;
        if (r < 0) {
            reason_ = lib().geterr(handle_); // for example "The interface disappeared"
            return Next::Failed;
        }
        int left = -1;
        if (!waitForever) {
            // Rounded up so a fraction of a millisecond still waits: with 0.4 ms left the poll
            // waits 1 ms.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (ms <= 0)
                return Next::Waited;
            left = static_cast<int>(ms);
        }
        if (fd < 0) {
            poll(nullptr, 0, waitForever ? 1 : std::min(left, 1));
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        // A signal only shortens the wait; the loop reads again.
        if (poll(&p, 1, left) < 0 && errno != EINTR) {
            reason_ = std::strerror(errno);
            return Next::Failed;
        }
    }
}

bool LiveBackend::stats(pcap_stat &counters)
{
    if (lib().stats(handle_, &counters) == 0)
        return true;
    reason_ = lib().geterr(handle_);
    return false;
}

int LiveBackend::send(const std::uint8_t *bytes, std::size_t size)
{
    // The size is narrowed to the int pcap_sendpacket takes, and its result, 0 or -1, passes
    // straight back.
    return lib().sendpacket(handle_, bytes, static_cast<int>(size));
}

} // namespace pktwell
