/*
 * Keeps one process-wide State and drives a capture through it: PktwellInit lists adapters from
 * libpcap, pwSetCurrentAdapter picks one, and pwBegin or pwOpenCaptureFile opens a CaptureBackend
 * (the adapter, the capture helper or a file). The capture calls pull frames through nextFrame and
 * hand them out by the current mode: disk mode writes them to a dump file opened with the backend,
 * memory mode points the caller's descriptor into the capture buffer, and memory-safe mode copies
 * into the caller's buffer. Failures go through fail, which sets the error text, or pcapFailed,
 * which sets libpcap's reason apart; both return -1. pwEnd closes the dump file and the backend.
 */
#include "capture/pktwell.h"
#include "capture/file_backend.h"
#include "capture/helper_capture.h"
#include "capture/live_backend.h"
#include "capture/pcap_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The snap length's largest setting, and the default.
constexpr int32_t kLargestSnapLength = 65536;
// libpcap's largest snap length: every frame whole.
constexpr int kWholeFrames = 262144;

constexpr const char *kNotReady = "Adpater not ready for capture: Use PKTWELL.pwBegin first";
constexpr const char *kOutOfBounds = "Adapter ID out of BOUNDS: No adapter with such ID";
constexpr const char *kInvalidOperation = "Invalid Operation in current state";
constexpr const char *kOpenFailed = "Failed to open Device";
constexpr const char *kDumpOpenFailed = "Error opening DUMP File, use pwSetParam to set a different filename";
constexpr const char *kBufferTooSmall = "Buffer to small";
constexpr const char *kNoAdapter = "No adapter selected: PktwellInit found none, or PktwellTerminate has run";
constexpr const char *kBadFrame = "Invalid frame descriptor: missing, or no data for a non-zero count";
constexpr const char *kBadRecord = "Invalid record: a required record pointer is null";
constexpr const char *kNameTooLong = "Dump file name too long: it must fit in 259 bytes";
constexpr std::size_t kDumpNameSize = 260;

// All the library's state; theState is the only instance, so every exported call reads and changes
// the same fields.
struct State {
    // The list from libpcap's findalldevs, owned here until PktwellTerminate or the next
    // PktwellInit frees it; count is its length.
    pcap_if_t *table = nullptr;
    int32_t count = 0;
    // PktwellInit points this at the first entry while selectedIndex stays -1, so pwBegin can open
    // the first adapter before any pwSetCurrentAdapter.
    pcap_if_t *selected = nullptr;
    int32_t selectedIndex = -1;

    // Set only once a capture has fully opened, dump file included; a backend can exist with this
    // false after a failed dump open.
    bool open = false;
    // The adapter, the capture helper's stream or a capture file; null
    // while nothing is open.
    std::unique_ptr<pktwell::CaptureBackend> backend;
    // Chooses which text a failed read sets and turns away the calls that need a live adapter.
    bool fromFile = false;
    // Non-null only when the mode was disk at open time.
    pcap_dumper_t *dumper = nullptr;
    int32_t readTimeoutMs = 0;

    int32_t snapLength = kLargestSnapLength;
    int32_t promiscuous = 1;
    int32_t mode = PW_MODE_MEMORY;
    char dumpName[kDumpNameSize] = "Pktwelldump.cap";
    int32_t kernelBufferSize = 0; // 0: libpcap's default
    int64_t frameMicros = -1; // the last frame's stamp

    char error[PCAP_ERRBUF_SIZE] = {};
    char pcapError[PCAP_ERRBUF_SIZE] = {};

    PwNoticeCallback notice = nullptr;
    void *noticeUser = nullptr;
};

// Constant-initialised: no guard to check on every capture call.
constinit State theState;

State &state()
{
    return theState;
}

const pktwell::PcapApi &lib()
{
    return pktwell::pcapApi();
}

// Clears the whole buffer, then copies at most PCAP_ERRBUF_SIZE - 1 bytes, so the text always ends
// in a zero. Returns -1 so callers can write return fail(...).
int32_t fail(const char *message)
{
    State &s = state();
    std::memset(s.error, 0, sizeof s.error);
    std::strncpy(s.error, message, sizeof s.error - 1);
    return -1;
}

// libpcap's own reason is kept apart from the error text: a failed read
// leaves that text alone (callers rely on it describing their own last
// mistake), a failed open replaces it with the library's fixed message.
int32_t pcapFailed(const char *reason)
{
    State &s = state();
    // A null reason stores an empty text; a longer one is cut to the buffer less its zero byte.
    const std::string_view text = reason ? std::string_view(reason, strnlen(reason, sizeof s.pcapError - 1)) : "";
    std::memcpy(s.pcapError, text.data(), text.size());
    s.pcapError[text.size()] = '\0';
    return -1;
}

// Without a callback the notice goes to standard error as "caption: text".
void notify(const char *text, const char *caption)
{
    State &s = state();
    if (s.notice)
        s.notice(text, caption, s.noticeUser);
    else
        std::fprintf(stderr, "%s: %s\n", caption, text);
}

// Allocates a 32-bit length, the bytes and a zero byte, and returns a pointer just past the
// length; for "eth0" that is 4 + 4 + 1 = 9 bytes, text at offset 4. pwFreeString steps back by the
// same 4 bytes. Null when malloc fails.
char *newString(std::string_view text)
{
    auto *block = static_cast<char *>(std::malloc(sizeof(uint32_t) + text.size() + 1));
    if (!block)
        return nullptr;
    const auto length = static_cast<uint32_t>(text.size());
    std::memcpy(block, &length, sizeof length);
    char *bytes = block + sizeof(uint32_t);
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
    return bytes;
}

// Walks the libpcap list from its first entry: the index is a position in
// the list as libpcap gave it, not a stored number.
pcap_if_t *entryAt(int32_t index)
{
    State &s = state();
    // With count 0 every index fails, since the upper bound is -1.
    if (index < 0 || index > s.count - 1)
        return nullptr;
    pcap_if_t *entry = s.table;
    for (int32_t k = 0; k < index && entry; ++k)
        entry = entry->next;
    return entry;
}

// Writes the text and its zero byte; the rest of the field keeps what the
// caller had there. Longer texts are cut to fit.
void writeField(char *field, std::size_t size, const char *text)
{
    // At most size - 1 bytes are copied: 254 for the 255-byte AdapterInfo fields. A null text
    // writes just the zero byte.
    const std::size_t length = text ? strnlen(text, size - 1) : 0;
    if (length)
        std::memcpy(field, text, length);
    field[length] = '\0';
}

// A descriptor with no data is accepted only when its count is zero.
bool validFrame(const ByteArrayRef *frame)
{
    return frame && (frame->data || frame->count == 0);
}

void fillInfo(const pcap_pkthdr &header, CaptureInfo &info)
{
    // Kept for pwGetFrameTime: tv_sec 2 and tv_usec 500 give 2000500.
    state().frameMicros = static_cast<int64_t>(header.ts.tv_sec) * 1000000 + header.ts.tv_usec;
    info.CapturedLength = static_cast<int32_t>(header.caplen);
    info.WireLength = static_cast<int32_t>(header.len);
    // Frames come many to a second; the local time is converted once per second.
    static time_t lastSeconds = -1;
    static tm local{};
    const time_t seconds = header.ts.tv_sec;
    if (seconds != lastSeconds) {
        localtime_r(&seconds, &local);
        lastSeconds = seconds;
    }
    info.Hour = local.tm_hour;
    info.Minute = local.tm_min;
    info.Second = local.tm_sec;
    info.Microseconds = static_cast<int32_t>(header.ts.tv_usec);
}

// One frame, waiting at most the read timeout. A damaged file record is
// the caller's error text; a live failure is libpcap's (or the helper's)
// reason.
int32_t nextFrame(pcap_pkthdr **header, const u_char **data)
{
    State &s = state();
    // A non-positive read timeout is passed to the backend as -1. Results map to 1 for a frame, 0
    // when the wait ended without one and PW_END_OF_FILE at the end of a file.
    switch (s.backend->next(*header, *data, s.readTimeoutMs <= 0 ? -1 : s.readTimeoutMs)) {
    case pktwell::CaptureBackend::Next::Frame:
        return 1;
    case pktwell::CaptureBackend::Next::Waited:
        return 0;
    case pktwell::CaptureBackend::Next::Ended:
        return PW_END_OF_FILE;
    case pktwell::CaptureBackend::Next::Failed:
        break;
    }
    // A file's failure becomes the error text; a live one goes to pcapError and leaves the error
    // text as it was.
    return s.fromFile ? fail(s.backend->reason().c_str()) : pcapFailed(s.backend->reason().c_str());
}

bool captureOpen()
{
    // Both are needed: after a failed dump-file open the backend is present but open is false.
    return state().open && state().backend;
}

// Closes the dump file and the capture handle, whatever state they are in
// (also the adapter a failed dump-file open leaves behind).
void closeHandle()
{
    State &s = state();
    // The dump file is closed before the backend whose handle it was opened from.
    if (s.dumper) {
        lib().dump_close(s.dumper);
        s.dumper = nullptr;
    }
    s.backend.reset();
    s.open = false;
    s.fromFile = false;
}

int32_t openDumpIfDiskMode()
{
    State &s = state();
    if (s.mode != PW_MODE_DISK)
        return 0;
    // Opened from the backend's handle, so the file takes that capture's link type and snap
    // length.
    s.dumper = lib().dump_open(s.backend->handle(), s.dumpName);
    if (!s.dumper)
        return fail(kDumpOpenFailed);
    return 0;
}

// The adapter opened here; without rights of this process's own, through
// the helper beside this library, which holds them. The helper's reason
// replaces libpcap's when it cannot open the adapter either.
std::unique_ptr<pktwell::CaptureBackend> openLive(const char *device)
{
    State &s = state();
    pktwell::LiveOptions options;
    options.adapter = device;
    // The largest snap length means whole frames: Linux hands over frames
    // larger than it (the loopback adapter's 64 KiB packets under an Ethernet
    // header, offloaded segments), and a frame cut short loses the end of a
    // TCP segment for every reader. libpcap's own largest takes them whole.
    options.snapLength = s.snapLength == kLargestSnapLength ? kWholeFrames : s.snapLength;
    options.promiscuous = s.promiscuous != 0;
    options.timeoutMs = s.readTimeoutMs;
    options.kernelBufferBytes = s.kernelBufferSize;
    std::string why;
    if (auto live = pktwell::LiveBackend::open(options, why))
        return live;
    pcapFailed(why.c_str());
    // Only a failure that reads as missing rights, with "Operation not permitted" or "ermission"
    // (matching both capitalisations), turns to the helper; any other failure, or no helper found,
    // returns null with libpcap's reason in pcapError.
    const bool lackOfRights =
        why.find("Operation not permitted") != std::string::npos || why.find("ermission") != std::string::npos;
    const std::string helper = lackOfRights ? pktwell::HelperCapture::besideTheLibrary() : std::string();
    if (helper.empty())
        return nullptr;
    if (auto helped = pktwell::HelperCapture::start(helper, options, why))
        return helped;
    pcapFailed(why.c_str());
    return nullptr;
}

void deliverView(ByteArrayRef &frame, const u_char *data, uint32_t length)
{
    // lockCount is raised while the descriptor changes and lowered after.
    ++frame.lockCount;
    frame.data = const_cast<uint8_t *>(data);
    frame.count = length;
    --frame.lockCount;
}

int32_t deliverCopy(ByteArrayRef &frame, const u_char *data, uint32_t length)
{
    // The caller's count is the buffer's capacity and must exceed the frame by one: a 60-byte
    // frame needs 61. The count is not changed to the frame's length.
    if (frame.count < static_cast<uint64_t>(length) + 1)
        return fail(kBufferTooSmall);
    ++frame.lockCount;
    std::memcpy(frame.data, data, length);
    --frame.lockCount;
    return 1;
}

std::string toNarrow(const uint16_t *chars, uint32_t length)
{
    std::string out;
    for (uint32_t i = 0; i < length; ++i) {
        // Reading stops at the first zero code unit even if length says more.
        uint32_t c = chars[i];
        if (c == 0)
            break;
        // A high surrogate followed by a low one combines: 0xD83D, 0xDE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600, written as four bytes. A lone surrogate becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

extern "C" {

int32_t PktwellInit(void)
{
    State &s = state();
    pcap_if_t *list = nullptr;
    // findalldevs writes its reason into the error buffer, but fail then replaces it with the
    // fixed text.
    if (lib().findalldevs(&list, s.error) != 0)
        return fail(kInvalidOperation);
    // The old list is freed only after the new one has been read, so a failed call keeps the
    // previous list and selection.
    if (s.table)
        lib().freealldevs(s.table);
    s.table = list;
    s.count = 0;
    for (pcap_if_t *e = list; e; e = e->next)
        ++s.count;
    s.selected = list;
    s.selectedIndex = -1;
    // Returns the adapter count, which can be 0; selected is then null and pwBegin answers
    // kNoAdapter.
    return s.count;
}

int32_t PktwellTerminate(void)
{
    State &s = state();
    // Any open capture is left as it is.
    if (s.table)
        lib().freealldevs(s.table);
    s.table = nullptr;
    s.count = 0;
    s.selected = nullptr;
    s.selectedIndex = -1;
    return 0;
}

int32_t pwGetAdapterInfo(int16_t index, AdapterInfo *record)
{
    // The index is checked before the record, so a bad index with a null record reports out of
    // bounds.
    pcap_if_t *entry = entryAt(index);
    if (!entry)
        return fail(kOutOfBounds);
    if (!record)
        return fail(kBadRecord);
    writeField(record->AdapterName, sizeof record->AdapterName, entry->name);
    writeField(record->Description, sizeof record->Description, entry->description);
    record->Reserved32 = 0;
    return 0;
}

int32_t pwGetAdapterInfoStr2(int16_t index, char **name, char **description)
{
    pcap_if_t *entry = entryAt(index);
    if (!entry)
        return fail(kOutOfBounds);
    if (!name || !description)
        return fail(kBadRecord);
    *name = newString(entry->name ? entry->name : "");
    *description = newString(entry->description ? entry->description : "");
    return 0;
}

int32_t pwSetCurrentAdapter(int16_t index)
{
    State &s = state();
    // Requires a PktwellInit that found adapters and no PktwellTerminate since.
    if (s.count == 0 || !s.selected)
        return fail(kNotReady);
    if (index < 0 || index > s.count - 1)
        return fail(kOutOfBounds);
    // Re-selecting the current index changes nothing; index 0 right after PktwellInit does walk
    // the list, since selectedIndex is then -1.
    if (index == s.selectedIndex)
        return 0;
    s.selected = entryAt(index);
    s.selectedIndex = index;
    return 0;
}

int32_t pwGetCurrentAdapter(void)
{
    return state().selectedIndex;
}

int32_t pwBegin(int32_t readTimeoutMs)
{
    State &s = state();
    if (s.open)
        return fail(kNotReady);
    if (!s.selected)
        return fail(kNoAdapter);
    // Releases whatever a previous failed open left behind before opening again.
    closeHandle();
    pcapFailed(""); // a reason from before this open no longer applies
    s.readTimeoutMs = readTimeoutMs;
    s.backend = openLive(s.selected->name);
    if (!s.backend)
        return fail(kOpenFailed);
    // On failure the backend stays set with open false; pwEnd or the next pwBegin or
    // pwOpenCaptureFile releases it.
    if (openDumpIfDiskMode() != 0)
        return -1;
    // Reset so pwGetFrameTime reports no frame until this capture delivers one.
    s.frameMicros = -1;
    s.open = true;
    return 0;
}

int32_t pwOpenCaptureFile(const char *path)
{
    State &s = state();
    if (s.open)
        return fail(kNotReady);
    if (!path || !*path)
        return fail("No capture file named");
    closeHandle();
    std::string why;
    s.backend = pktwell::FileBackend::open(path, why);
    if (!s.backend)
        return fail(why.c_str());
    // Set before the dump open so any backend kept after a failed dump open still counts as a
    // file.
    s.fromFile = true;
    if (openDumpIfDiskMode() != 0)
        return -1;
    s.frameMicros = -1;
    s.open = true;
    return 0;
}

int32_t pwEnd(void)
{
    // Returns 0 whether or not anything was open.
    closeHandle();
    return 0;
}

int32_t pwCapture(ByteArrayRef *frame, CaptureInfo *info)
{
    State &s = state();
    if (!captureOpen())
        return fail(kNotReady);
    // A null info is reported before a bad frame when both are wrong.
    if (!info || !validFrame(frame))
        return fail(!info ? kBadRecord : kBadFrame);
    // A switch to disk mode after opening finds no dump file and is refused until the next open.
    if (s.mode == PW_MODE_DISK && !s.dumper)
        return fail(kNotReady);

    pcap_pkthdr *header = nullptr;
    const u_char *data = nullptr;
    const int32_t r = nextFrame(&header, &data);
    if (r != 1)
        return r;
    fillInfo(*header, *info);
    switch (s.mode) {
    case PW_MODE_DISK:
        // Disk mode only writes the frame; the descriptor is left untouched.
        lib().dump(reinterpret_cast<u_char *>(s.dumper), header, data);
        return 1;
    case PW_MODE_MEMORY_SAFE:
        return deliverCopy(*frame, data, header->caplen);
    default:
        deliverView(*frame, data, header->caplen);
        return 1;
    }
}

int32_t pwCaptureMem(ByteArrayRef *frame, CaptureInfo *info)
{
    State &s = state();
    const int32_t mode = s.mode;
    // Forces memory mode for this one call and restores the previous mode whatever the result.
    s.mode = PW_MODE_MEMORY;
    const int32_t r = pwCapture(frame, info);
    s.mode = mode;
    return r;
}

// Copies the frame regardless of the mode and writes no dump file; frameMicros keeps the previous
// frame's stamp because fillInfo is not called.
int32_t pwCaptureMemSafe(ByteArrayRef *frame)
{
    if (!captureOpen())
        return fail(kNotReady);
    if (!validFrame(frame))
        return fail(kBadFrame);
    pcap_pkthdr *header = nullptr;
    const u_char *data = nullptr;
    const int32_t r = nextFrame(&header, &data);
    if (r != 1)
        return r;
    return deliverCopy(*frame, data, header->caplen);
}

int32_t pwCaptureDiskSafe(CaptureInfo *info)
{
    State &s = state();
    // Needs a dump file, which exists only when the mode was disk at open time, but does not look
    // at the current mode.
    if (!s.backend || !s.dumper || !s.open)
        return fail(kNotReady);
    if (!info)
        return fail(kBadRecord);
    pcap_pkthdr *header = nullptr;
    const u_char *data = nullptr;
    const int32_t r = nextFrame(&header, &data);
    if (r != 1)
        return r;
    fillInfo(*header, *info);
    lib().dump(reinterpret_cast<u_char *>(s.dumper), header, data);
    return 1;
}

char *pwGetErrorDescription(void)
{
    const State &s = state();
    // Returns a copy, so later failures do not change the text the caller holds.
    return newString(std::string_view(s.error, strnlen(s.error, sizeof s.error)));
}

char *pwGetPcapError(void)
{
    const State &s = state();
    return newString(std::string_view(s.pcapError, strnlen(s.pcapError, sizeof s.pcapError)));
}

void pwFreeString(char *text)
{
    // Accepts only pointers from newString; null is ignored.
    if (text)
        std::free(text - sizeof(uint32_t));
}

void pwSetNoticeCallback(PwNoticeCallback callback, void *user)
{
    // A null callback sends notices back to standard error.
    state().notice = callback;
    state().noticeUser = user;
}

int32_t pwSetParam(uint32_t code, const ParamValue *value)
{
    State &s = state();
    if (!value)
        return -1;
    int32_t number = -1;
    // Text leaves number at -1, so it is refused by the numeric codes; PW_VT_R8 and unknown tags
    // are refused outright.
    switch (value->tag) {
    case PW_VT_I2:
        number = value->value.i2;
        break;
    case PW_VT_I4:
        number = value->value.i4;
        break;
    case PW_VT_TEXT:
        if (!value->value.text.chars && value->value.text.length > 0)
            return -1;
        break;
    default:
        return -1;
    }

    switch (code) {
    case PW_PARAM_SNAP_LENGTH:
        if (number < 1 || number > kLargestSnapLength)
            return -1;
        s.snapLength = number;
        return 0;
    case PW_PARAM_PROMISCUOUS:
        if (number != 0 && number != 1)
            return -1;
        s.promiscuous = number;
        return 0;
    case PW_PARAM_DUMP_FILE: {
        // A number cannot name a file; only text is taken.
        if (value->tag != PW_VT_TEXT)
            return -1;
        const std::string name = toNarrow(value->value.text.chars, value->value.text.length);
        if (name.empty())
            return -1;
        // The name and its zero byte must fit the 260-byte field: 259 bytes at most.
        if (name.size() >= kDumpNameSize)
            return fail(kNameTooLong);
        std::memset(s.dumpName, 0, sizeof s.dumpName);
        std::memcpy(s.dumpName, name.data(), name.size());
        notify(s.dumpName, "SET UP DUMP FILENAME");
        return 0;
    }
    case PW_PARAM_CAPTURE_MODE:
        // Each set bit picks a mode and the last one checked wins: 8 gives memory, 100 memory
        // safe, 1 disk, 101 (64+32+4+1) memory safe then disk, ending in disk. 0 is accepted and
        // changes nothing.
        if (number < 0 || number > 101)
            return -1;
        if (number & 0x08) {
            s.mode = PW_MODE_MEMORY;
            notify("MEMORY", "SET");
        }
        if ((number & 100) == 100) {
            s.mode = PW_MODE_MEMORY_SAFE;
            notify("MEMORY SAFE", "SET");
        }
        if (number & 0x01) {
            s.mode = PW_MODE_DISK;
            notify("DISK", "SET");
        }
        return 0;
    // Unknown codes are accepted without effect.
    default:
        return 0;
    }
}

// Linux cannot resize the ring of an active handle: the size is kept and
// applied when the next pwBegin opens the adapter.
int32_t pwSetKernelBuffSize(int32_t size)
{
    State &s = state();
    // Refused unless a live backend exists; the new size is stored for the next open only.
    if (!s.backend || s.fromFile)
        return fail(kNotReady);
    if (size <= 0)
        return -1;
    s.kernelBufferSize = size;
    return 0;
}

int32_t pwSendPacket(const ByteArrayRef *frame)
{
    State &s = state();
    if (!s.backend || s.fromFile)
        return fail(kNotReady);
    // The count must fit the int that libpcap's send takes.
    if (!validFrame(frame) || frame->count > static_cast<uint32_t>(INT32_MAX))
        return fail(kBadFrame);
    return s.backend->send(frame->data, static_cast<std::size_t>(frame->count));
}

int32_t pwGetStats(uint32_t *received, uint32_t *dropped, uint32_t *interfaceDropped)
{
    State &s = state();
    if (!captureOpen() || s.fromFile)
        return fail(kNotReady);
    if (!received || !dropped || !interfaceDropped)
        return fail(kBadRecord);
    pcap_stat st{};
    // On failure the backend's reason becomes the error text, not pcapError.
    if (!s.backend->stats(st))
        return fail(s.backend->reason().c_str());
    *received = st.ps_recv;
    *dropped = st.ps_drop;
    *interfaceDropped = st.ps_ifdrop;
    return 0;
}

int32_t pwGetLinkType(void)
{
    if (!captureOpen())
        return fail(kNotReady);
    // libpcap's datalink value is returned as is, so its own error code passes through unchanged.
    return lib().datalink(state().backend->handle());
}

int32_t pwGetFrameTime(int64_t *microseconds)
{
    // Answers -1 without touching the error text; frameMicros is -1 from each open until a frame
    // has been read.
    if (!microseconds || !captureOpen() || state().frameMicros < 0)
        return -1;
    *microseconds = state().frameMicros;
    return 0;
}

int32_t pwGetSnapLength(void)
{
    if (!captureOpen())
        return fail(kNotReady);
    // The snapshot libpcap reports for the open handle, so the default 65536 setting reads back as
    // the 262144 actually used.
    return lib().snapshot(state().backend->handle());
}

} // extern "C"
