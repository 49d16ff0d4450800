/*
 * Runs a live capture through a separate helper process and reads its frames back. start may first
 * make a sealed shared ring, then begin spawns the helper with three pipes (commands to its input,
 * frames or ring positions from its output, answer lines from its standard error) and waits for
 * its "open" line before a dead pcap handle of its link type and snap length is made. next reads
 * either through the ring, where the pipe carries only written positions, or through
 * RecordStream's parsing of pcap records from the pipe; both end in handOn. stats and send are
 * one-line commands answered through answer, and stop closes the pipes before reaping or killing
 * the helper.
 */
#include "capture/helper_capture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pktwell {

namespace {

using Clock = std::chrono::steady_clock;

// The pipe size an unprivileged process may set by default
// (/proc/sys/fs/pipe-max-size).
constexpr int kPipeBytes = 1 << 20;
// The pcap file header that starts the helper's output either way.
constexpr std::size_t kFileHeader = 24;

// Milliseconds left until the deadline, rounded up so that 0.2 ms left becomes 1 and a poll does
// not return at once and spin; 0 once the deadline has passed, which poll takes as no wait.
int waitLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Writes every byte, retrying after a signal and after short writes; false on any other error or
// on a write of nothing. The control pipe is blocking, so this waits while the helper has not
// read.
bool writeAll(int fd, const void *data, std::size_t size)
{
    const auto *at = static_cast<const std::uint8_t *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// The helper is stopped before the dead handle goes, and the ring reader is reset before the
// mapping it reads is unmapped.
HelperCapture::~HelperCapture()
{
    stop();
    if (handle_)
        pcap_close(handle_);
    ring_.reset();
    if (mapping_)
        munmap(mapping_, mapped_);
    if (ringFd_ >= 0)
        close(ringFd_);
}

// Finds the shared object this very function was loaded from with dladdr and looks for the helper
// in the same folder; the path is returned only when it may be executed.
std::string HelperCapture::besideTheLibrary()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&HelperCapture::besideTheLibrary), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {}; // never from the working folder
    path = path.substr(0, slash + 1) + "clipsnare-capture";
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// On any failure the partly started helper is destroyed, and its destructor stops the process. A
// ring that could not be made leaves mapping_ null, and begin then passes no --ring, so the pipe
// carries pcap records.
std::unique_ptr<HelperCapture> HelperCapture::start(const std::string &program, const LiveOptions &options,
                                                    std::string &why, std::size_t ringBytes)
{
    std::unique_ptr<HelperCapture> helper(new HelperCapture);
    if (ringBytes > 0)
        helper->makeRing(ringBytes); // without one, the frames come through the pipe
    if (!helper->begin(program, options, why))
        return nullptr;
    // The dead handle gives code working from handle() the link type and snap length the helper
    // reported.
    helper->handle_ = pcap_open_dead(helper->linkType_, helper->snapLength_);
    if (!helper->handle_) {
        why = "the capture helper's link type is unknown";
        return nullptr;
    }
    return helper;
}

// A memory file that cannot shrink (which would end the helper's writes
// with SIGBUS) nor grow, mapped here and handed to the helper.
void HelperCapture::makeRing(std::size_t bytes)
{
    // MFD_CLOEXEC keeps the file from other children; the helper gets it only through the dup2 to
    // descriptor 3 in begin, and dup2 clears close-on-exec on that copy.
    const int fd = memfd_create("clipsnare-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The first page holds the header with the reader's consumed position and the ring follows it:
    // with the default 8 MiB ring, total is 4096 + 8388608.
    const std::size_t total = ring::kHeaderBytes + bytes;
    if (fd < 0)
        return;
    void *mapped = MAP_FAILED;
    // The size is set before sealing, since F_SEAL_GROW and F_SEAL_SHRINK forbid any later change;
    // F_SEAL_SEAL stops anyone from removing those seals.
    if (ftruncate(fd, static_cast<off_t>(total)) == 0
        && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
        mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Any failure leaves no ring, and the capture falls back to the pipe.
    if (mapped == MAP_FAILED) {
        close(fd);
        return;
    }
    ringFd_ = fd;
    mapping_ = static_cast<std::uint8_t *>(mapped);
    mapped_ = total;
}

bool HelperCapture::begin(const std::string &program, const LiveOptions &options, std::string &why)
{
    // in carries commands to the helper's standard input, out its frames or ring positions from
    // its standard output, err its answer lines from its standard error. All are close-on-exec, so
    // only the dup2 copies reach the helper.
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        why = std::string("cannot start the capture helper: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (ringFd_ >= 0)
        posix_spawn_file_actions_adddup2(&actions, ringFd_, 3);
    // Arguments go to the program as given, without a shell; the timeout passed is at least 1 ms.
    std::vector<std::string> arguments = {program,
                                          "--adapter",
                                          options.adapter,
                                          "--snaplen",
                                          std::to_string(options.snapLength),
                                          "--promisc",
                                          options.promiscuous ? "1" : "0",
                                          "--timeout",
                                          std::to_string(std::max(options.timeoutMs, 1))};
    if (options.kernelBufferBytes > 0) {
        arguments.emplace_back("--buffer");
        arguments.push_back(std::to_string(options.kernelBufferBytes));
    }
    if (ringFd_ >= 0) {
        arguments.emplace_back("--ring");
        arguments.emplace_back("3");
    }
    // argv points into the strings of arguments, which must outlive the spawn.
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The helper starts with an empty environment.
    char *noEnvironment[] = {nullptr};
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), noEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies of the child's ends are closed so that the helper's exit shows as end of
    // file on out and err, and the helper sees end of input once control_ closes.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The helper holds its own copy as descriptor 3 after the spawn.
    if (ringFd_ >= 0) {
        close(ringFd_); // the mapping stays
        ringFd_ = -1;
    }
    control_ = in[1];
    frames_ = out[0];
    answers_ = err[0];
    // pid_ is cleared first so that stop only closes the three pipes kept just above and waits on
    // no process.
    if (spawned != 0) {
        pid_ = -1;
        stop();
        why = std::string("cannot start the capture helper: ") + std::strerror(spawned);
        return false;
    }
    // A pipe as large as a user may make it: the helper hands over a ring
    // block at a time, and in the default 64 KiB each block would take many
    // wake-ups of both processes.
    fcntl(frames_, F_SETPIPE_SZ, kPipeBytes);
    // Both reads from the helper are non-blocking: next and answer wait with poll against their
    // own deadlines.
    fcntl(frames_, F_SETFL, O_NONBLOCK);
    fcntl(answers_, F_SETFL, O_NONBLOCK);
    std::string line;
    // The first answer must be "open <link type> <snap length>"; "error <reason>" gives the reason
    // as it stands, while anything else, or silence for five seconds, fails with the line itself.
    if (!answer(line, 5000) || line.rfind("open ", 0) != 0) {
        why = line.rfind("error ", 0) == 0 ? line.substr(6) : std::string("the capture helper did not start: ") + line;
        stop();
        return false;
    }
    // A line such as "open 1 262144" sets linkType_ to 1 and snapLength_ to 262144.
    std::sscanf(line.c_str(), "open %d %d", &linkType_, &snapLength_);
    if (mapping_) {
        // The reader's largest record is the snap length held within 65535 to 262144: 1500 gives
        // 65535 and 1000000 gives 262144.
        const auto largest = static_cast<std::uint32_t>(std::clamp(snapLength_, 65535, 262144));
        ring_ = std::make_unique<RingReader>(mapping_, mapped_ - ring::kHeaderBytes, largest);
    }
    return true;
}

// One line of the helper's answers, waiting at most waitMs.
bool HelperCapture::answer(std::string &line, int waitMs)
{
    // Lines already buffered in answered_ are taken first, so one read may serve several calls.
    // More than 4096 bytes without a newline fails rather than growing without end; EAGAIN after
    // poll loops back, while end of file or another error fails.
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        const std::size_t end = answered_.find('\n');
        if (end != std::string::npos) {
            line = answered_.substr(0, end);
            answered_.erase(0, end + 1);
            return true;
        }
        if (answered_.size() > 4096)
            return false;
        pollfd p{answers_, POLLIN, 0};
        if (poll(&p, 1, waitLeft(deadline)) <= 0)
            return false;
        char chunk[512];
        const ssize_t n = read(answers_, chunk, sizeof chunk);
        if (n <= 0 && !(n < 0 && errno == EAGAIN))
            return false;
        if (n > 0)
            answered_.append(chunk, static_cast<std::size_t>(n));
    }
}

// header_ is a member, so the header handed out stays valid until the next call; caplen is the
// bytes present and len the frame's length as captured on the wire.
CaptureBackend::Next HelperCapture::handOn(std::int64_t seconds, std::int64_t microseconds, std::uint32_t length,
                                           std::span<const std::uint8_t> bytes, pcap_pkthdr *&header,
                                           const u_char *&data)
{
    header_.ts.tv_sec = static_cast<time_t>(seconds);
    header_.ts.tv_usec = static_cast<suseconds_t>(microseconds);
    header_.caplen = static_cast<bpf_u_int32>(bytes.size());
    header_.len = length;
    header = &header_;
    data = bytes.data();
    return Next::Frame;
}

CaptureBackend::Next HelperCapture::next(pcap_pkthdr *&header, const u_char *&data, int waitMs)
{
    // A negative wait means for ever; the deadline then equals now and is not used.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    // This loop leaves only by returning, so with a ring every frame comes from it and the stream
    // below is read only when no ring was made.
    while (ring_) {
        RingReader::Record record;
        switch (ring_->next(record)) {
        case RingReader::Next::Record:
            return handOn(record.seconds, record.microseconds, record.length, record.bytes, header, data);
        case RingReader::Next::Malformed:
            reason_ = "the capture helper wrote " + ring_->problem();
            return Next::Failed;
        case RingReader::Next::NeedMore:
            break;
        }
        // NeedMore means the reader has caught up with what the helper said it wrote, so a later
        // position is awaited.
        if (const Next waited = readPositions(deadline, waitMs < 0); waited != Next::Frame)
            return waited;
    }
    while (true) {
        RecordStream::Record record;
        switch (stream_.next(record)) {
        case RecordStream::Next::Record:
            return handOn(record.seconds, record.microseconds, record.length, record.bytes, header, data);
        case RecordStream::Next::Malformed:
            reason_ = "the capture helper sent " + stream_.problem();
            return Next::Failed;
        case RecordStream::Next::NeedMore:
            break;
        }
        // Reads straight into the stream's free space, at most a pipe's worth; a short read is
        // fine since the stream keeps partial records.
        const std::span<std::uint8_t> room = stream_.room(kPipeBytes);
        const ssize_t n = read(frames_, room.data(), room.size());
        if (n > 0) {
            stream_.commit(static_cast<std::size_t>(n));
            continue;
        }
        // n is 0 at end of file or -1 with errno from the read just above, which awaitFrames
        // relies on.
        if (const Next waited = awaitFrames(n, deadline, waitMs < 0); waited != Next::Frame)
            return waited;
    }
}

// Reads what the helper says of the ring (after the stream's file header,
// how far it has written), waiting until the deadline (or for ever) for
// something to come. Frame: the ring has more to read.
CaptureBackend::Next HelperCapture::readPositions(Clock::time_point deadline, bool forever)
{
    while (true) {
        std::uint8_t chunk[4096];
        const ssize_t n = read(frames_, chunk, sizeof chunk);
        if (n > 0) {
            told_.insert(told_.end(), chunk, chunk + n);
            std::size_t used = 0;
            // The helper's output starts with the 24-byte pcap file header even with a ring; it is
            // dropped once, before any position is taken.
            if (!fileHeaderRead_ && told_.size() >= kFileHeader) {
                fileHeaderRead_ = true;
                used = kFileHeader;
            }
            std::uint64_t position = 0;
            bool moved = false;
            // Only the last whole 8-byte position counts, as each is a later total: with 20 bytes
            // waiting, two are taken, the second kept, and 4 stay in told_ for the next read.
            for (; fileHeaderRead_ && told_.size() - used >= sizeof position; used += sizeof position) {
                std::memcpy(&position, told_.data() + used, sizeof position);
                moved = true;
            }
            told_.erase(told_.begin(), told_.begin() + static_cast<std::ptrdiff_t>(used));
            // The reader checks each new position before it is used; one it rejects fails the
            // capture.
            if (moved && !ring_->written(position)) {
                reason_ = "the capture helper wrote " + ring_->problem();
                return Next::Failed;
            }
            // Without a whole position yet, the loop reads again; awaitFrames waits when the pipe
            // is empty.
            if (moved)
                return Next::Frame;
            continue;
        }
        if (const Next waited = awaitFrames(n, deadline, forever); waited != Next::Frame)
            return waited;
    }
}

// After a read of the frames' pipe that brought nothing (`read` its
// result, errno as it left it): Failed when the helper is gone, Waited
// when the deadline passed, Frame when more may be read now.
CaptureBackend::Next HelperCapture::awaitFrames(ssize_t got, Clock::time_point deadline, bool forever)
{
    // A read of 0 is end of file: the helper closed its output, so it ended. EINTR counts as
    // nothing read yet.
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        reason_ = endedBecause();
        return Next::Failed;
    }
    // poll's -1 waits without limit.
    const int left = forever ? -1 : waitLeft(deadline);
    if (left == 0)
        return Next::Waited;
    pollfd p{frames_, POLLIN, 0};
    // A signal during poll only returns early; the caller reads again and comes back here.
    if (poll(&p, 1, left) < 0 && errno != EINTR) {
        reason_ = std::strerror(errno);
        return Next::Failed;
    }
    return Next::Frame;
}

// Why the helper ended, in its own last error line when it said one (for
// example libpcap's "The interface disappeared").
std::string HelperCapture::endedBecause()
{
    // Whatever the helper left on standard error is read without waiting, up to about 4096 bytes,
    // to find its last error line.
    char chunk[1024];
    for (ssize_t n; answered_.size() < 4096 && (n = read(answers_, chunk, sizeof chunk)) > 0;)
        answered_.append(chunk, static_cast<std::size_t>(n));
    const std::size_t at = answered_.rfind("error ");
    // Only "error " at the start of a line counts, so the word inside another line is not taken
    // for one.
    if (at == std::string::npos || (at > 0 && answered_[at - 1] != '\n'))
        return "The interface disappeared (the capture helper ended)";
    // The reason stops at its newline or after 200 characters; with no newline find gives npos and
    // min takes the 200 limit.
    const std::size_t end = std::min(answered_.find('\n', at), at + 6 + 200);
    return answered_.substr(at + 6, end - at - 6) + " (the capture helper ended)";
}

bool HelperCapture::stats(pcap_stat &counters)
{
    std::string line;
    // Each command is one line on the helper's input and is answered by one line, "stats
    // <received> <dropped> <interface dropped>" or "error <reason>".
    if (!writeAll(control_, "stats\n", 6) || !answer(line, 2000)) {
        reason_ = "the capture helper does not answer";
        return false;
    }
    unsigned r = 0, d = 0, i = 0;
    // All three counters must parse: "stats 10 2 0" sets received 10, dropped 2 and interface
    // dropped 0.
    if (std::sscanf(line.c_str(), "stats %u %u %u", &r, &d, &i) != 3) {
        reason_ = line.rfind("error ", 0) == 0 ? line.substr(6) : "the capture helper said " + line;
        return false;
    }
    counters.ps_recv = r;
    counters.ps_drop = d;
    counters.ps_ifdrop = i;
    return true;
}

int HelperCapture::send(const std::uint8_t *bytes, std::size_t size)
{
    // The count line tells the helper how many frame bytes follow, so the raw bytes need no
    // framing; only the answer "sent 0" is success.
    const std::string command = "send " + std::to_string(size) + "\n";
    std::string line;
    if (!writeAll(control_, command.data(), command.size()) || !writeAll(control_, bytes, size) || !answer(line, 2000))
        return -1;
    return line == "sent 0" ? 0 : -1;
}

// Closing its input and output ends the helper; one that does not end
// within a second is killed.
void HelperCapture::stop()
{
    // Closing control_ ends the helper's input and closing frames_ and answers_ breaks its output;
    // each is set to -1, so a second stop, as from the destructor, closes nothing twice.
    for (int *fd : {&control_, &frames_, &answers_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    if (pid_ > 0) {
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        // Checked every 5 ms for up to a second so the helper can close its capture; one still
        // running is killed and then reaped so no zombie remains.
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            usleep(5000);
        }
    }
    pid_ = -1;
}

} // namespace pktwell
