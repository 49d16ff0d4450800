// The exports driven directly, with libpcap replaced at its boundary for what
// a test machine cannot make it do (no adapters, enumeration failing, read
// errors) and to script the frames.
#include "capture/pcap_api.h"
#include "capture/pktwell.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One scripted answer of the fake next_ex; header and data are used only when result is 1.
struct ScriptedFrame {
    int result; // 1: deliver, 0: timeout, -1: error
    pcap_pkthdr header;
    Bytes data;
};

// State shared between a test and the fake libpcap functions: inputs the test sets, what the fakes
// record, and storage the fakes hand out pointers into.
struct Fake {
    std::vector<std::string> names;
    std::vector<std::string> descriptions; // "" means none
    // Backing store for the adapter list. Each entry points into names and descriptions, so those
    // must not change while the list is in use.
    std::vector<pcap_if_t> entries;
    bool findFails = false;
    bool createFails = false;
    std::string openedDevice;
    // promiscuous starts at -1 so a test can tell it was never set.
    int snapLength = 0, promiscuous = -1, bufferSize = 0, closes = 0, dumpCloses = 0;
    std::deque<ScriptedFrame> frames;
    // Hold the last delivered frame, so the pointers next_ex hands out stay valid until the
    // following call.
    Bytes current;
    pcap_pkthdr currentHeader{};
    Bytes sent;
    std::vector<std::pair<std::string, std::string>> notices;
};

// The replacement functions capture nothing and reach the running test's Fake through this
// pointer. SetUp sets it and TearDown clears it.
Fake *fake = nullptr;

pktwell::PcapApi fakeApi()
{
    // Starts from the real functions, so those not replaced below, such as geterr, still go to
    // libpcap.
    pktwell::PcapApi api = pktwell::realPcapApi();
    api.findalldevs = [](pcap_if_t **list, char *errbuf) {
        // Fails the way libpcap does, with a reason in errbuf, when the test asks for it.
        if (fake->findFails) {
            std::strcpy(errbuf, "libpcap says no");
            return -1;
        }
        // Rebuilds the linked list on each call from names and descriptions; an empty description
        // gives a null pointer, and with no names the list itself is null.
        fake->entries.assign(fake->names.size(), pcap_if_t{});
        for (std::size_t i = 0; i < fake->names.size(); ++i) {
            fake->entries[i].name = fake->names[i].data();
            fake->entries[i].description = fake->descriptions[i].empty() ? nullptr : fake->descriptions[i].data();
            fake->entries[i].next = i + 1 < fake->names.size() ? &fake->entries[i + 1] : nullptr;
        }
        *list = fake->entries.empty() ? nullptr : fake->entries.data();
        return 0;
    };
    // The entries belong to Fake, so freeing does nothing.
    api.freealldevs = [](pcap_if_t *) {};
    api.create = [](const char *device, char *) -> pcap_t * {
        if (fake->createFails)
            return nullptr;
        fake->openedDevice = device;
        // A dead handle is a real pcap_t with Ethernet link type, so the real functions left in
        // place and the fake close have a valid handle to work on.
        return pcap_open_dead(DLT_EN10MB, 65536);
    };
    api.set_snaplen = [](pcap_t *, int n) {
        fake->snapLength = n;
        return 0;
    };
    api.set_promisc = [](pcap_t *, int p) {
        fake->promiscuous = p;
        return 0;
    };
    api.set_buffer_size = [](pcap_t *, int n) {
        fake->bufferSize = n;
        return 0;
    };
    api.activate = [](pcap_t *) { return 0; };
    api.setnonblock = [](pcap_t *, int, char *) { return 0; };
    // -1: no descriptor to wait on.
    api.get_selectable_fd = [](pcap_t *) { return -1; };
    api.next_ex = [](pcap_t *, pcap_pkthdr **h, const u_char **d) {
        // An empty script answers 0, libpcap's read timeout.
        if (fake->frames.empty())
            return 0;
        ScriptedFrame f = fake->frames.front();
        fake->frames.pop_front();
        // Timeouts and errors are passed on without touching *h or *d.
        if (f.result != 1)
            return f.result;
        fake->current = f.data;
        fake->currentHeader = f.header;
        *h = &fake->currentHeader;
        *d = fake->current.data();
        return 1;
    };
    // Counts closes so tests can check a handle is closed exactly once.
    api.close = [](pcap_t *p) {
        ++fake->closes;
        pcap_close(p);
    };
    api.dump_close = [](pcap_dumper_t *d) {
        ++fake->dumpCloses;
        pcap_dump_close(d);
    };
    api.sendpacket = [](pcap_t *, const u_char *d, int n) {
        fake->sent.assign(d, d + n);
        // Records the bytes and fails only for an empty packet, so a test can see libpcap's
        // failure passed through.
        return n == 0 ? -1 : 0;
    };
    return api;
}

// The default time of 3723 s is 01:02:03 in UTC. The wire length is the captured length plus 10,
// so a 4-byte frame reports 14.
ScriptedFrame frameOf(Bytes data, long seconds = 3723, long micros = 123456)
{
    pcap_pkthdr h{};
    h.ts.tv_sec = seconds;
    h.ts.tv_usec = micros;
    h.caplen = static_cast<bpf_u_int32>(data.size());
    h.len = h.caplen + 10;
    return {1, h, std::move(data)};
}

ParamValue number(int32_t v)
{
    ParamValue p{};
    p.tag = PW_VT_I4;
    p.value.i4 = v;
    return p;
}

// Owns UTF-16 text. value() points into chars, so the WideText must outlive every use of the
// returned ParamValue.
struct WideText {
    std::u16string chars;
    ParamValue value() const
    {
        ParamValue p{};
        p.tag = PW_VT_TEXT;
        p.value.text.chars = reinterpret_cast<const uint16_t *>(chars.data());
        p.value.text.length = static_cast<uint32_t>(chars.size());
        return p;
    }
};

// Widens each ASCII byte to one UTF-16 unit.
WideText wide(const std::string &ascii)
{
    return {std::u16string(ascii.begin(), ascii.end())};
}

std::string errorText()
{
    char *text = pwGetErrorDescription();
    std::string s = text;
    uint32_t length = 0;
    // The text is preceded by a 32-bit length. This reads it and checks that it equals the
    // string's length.
    std::memcpy(&length, text - sizeof length, sizeof length);
    EXPECT_EQ(length, s.size()) << "length prefix";
    pwFreeString(text);
    return s;
}

// Fixed texts the library reports: kNotReady when a call needs a state not reached, kOutOfBounds
// for a bad adapter index.
constexpr const char *kNotReady = "Adpater not ready for capture: Use PKTWELL.pwBegin first";
constexpr const char *kOutOfBounds = "Adapter ID out of BOUNDS: No adapter with such ID";

class PktwellSeam : public testing::Test {
protected:
    void SetUp() override
    {
        // CaptureInfo's time of day depends on the time zone; under UTC, 3723 s reads as 01:02:03.
        setenv("TZ", "UTC", 1);
        tzset();
        fake = &state;
        // From here on the library calls the fakes.
        pktwell::pcapApi() = fakeApi();
        pwSetNoticeCallback(
            [](const char *text, const char *caption, void *) { fake->notices.emplace_back(text, caption); }, nullptr);
        // Clears any capture and enumeration left by an earlier test, then resets snap length,
        // promiscuous mode and capture mode to their defaults.
        pwEnd();
        PktwellTerminate();
        ParamValue defaults[] = {number(65536), number(1), number(8)};
        pwSetParam(0, &defaults[0]);
        pwSetParam(1, &defaults[1]);
        pwSetParam(8, &defaults[2]);
        // Setting the mode may post notices. Clearing them lets each test see only its own.
        state.notices.clear();
        // Three adapters; the first has no description.
        state.names = {"eth0", "lo", "any"};
        state.descriptions = {"", "Loopback", "Pseudo-device"};
    }
    void TearDown() override
    {
        pwEnd();
        PktwellTerminate();
        // Restores the real libpcap and drops the callback, whose Fake is about to go away.
        pwSetNoticeCallback(nullptr, nullptr);
        pktwell::pcapApi() = pktwell::realPcapApi();
        fake = nullptr;
    }
    int32_t setParam(uint32_t code, ParamValue v) { return pwSetParam(code, &v); }

    Fake state;
};

TEST_F(PktwellSeam, NoAdapters)
{
    // With no adapters, init reports 0 and every step after it fails.
    state.names.clear();
    state.descriptions.clear();
    EXPECT_EQ(PktwellInit(), 0);
    AdapterInfo info{};
    EXPECT_EQ(pwGetAdapterInfo(0, &info), -1);
    EXPECT_EQ(errorText(), kOutOfBounds);
    EXPECT_EQ(pwSetCurrentAdapter(0), -1);
    // Selecting an index with no adapters gives the not-ready text, not the out-of-bounds one.
    EXPECT_EQ(errorText(), kNotReady);
    EXPECT_EQ(pwBegin(20), -1) << "no adapter to open";
    // create was never called.
    EXPECT_TRUE(state.openedDevice.empty());
}

TEST_F(PktwellSeam, EnumerationFailureReplacesLibpcapText)
{
    state.findFails = true;
    // libpcap's own reason is replaced by a fixed text.
    EXPECT_EQ(PktwellInit(), -1);
    EXPECT_EQ(errorText(), "Invalid Operation in current state");
}

TEST_F(PktwellSeam, AdapterRecords)
{
    // A 300-character name, longer than the record's name field.
    state.names[2] = std::string(300, 'n');
    ASSERT_EQ(PktwellInit(), 3);
    EXPECT_EQ(PktwellInit(), 3) << "a second init enumerates afresh";

    AdapterInfo info;
    // Filling the record with 'x' shows which bytes the call writes.
    std::memset(&info, 'x', sizeof info);
    ASSERT_EQ(pwGetAdapterInfo(1, &info), 0);
    EXPECT_STREQ(info.AdapterName, "lo");
    // Only the name and its terminating zero are written, so byte 3 after "lo" keeps its 'x'.
    EXPECT_EQ(info.AdapterName[3], 'x') << "nothing is written after the zero";
    EXPECT_STREQ(info.Description, "Loopback");
    // Reserved32 is zeroed, while the reserved array keeps what it had.
    EXPECT_EQ(info.Reserved32, 0);
    EXPECT_EQ(info.reserved[0], 'x');

    ASSERT_EQ(pwGetAdapterInfo(0, &info), 0);
    EXPECT_STREQ(info.Description, "") << "an adapter without a description";
    ASSERT_EQ(pwGetAdapterInfo(2, &info), 0);
    // Names are cut to 254 characters, leaving room for the terminating zero.
    EXPECT_EQ(std::string(info.AdapterName), std::string(254, 'n')) << "long names are cut to fit";

    AdapterInfo untouched;
    std::memset(&untouched, 'u', sizeof untouched);
    // -1 and 3 lie outside the three adapters, and the record stays untouched.
    for (int16_t bad : {int16_t(-1), int16_t(3)}) {
        EXPECT_EQ(pwGetAdapterInfo(bad, &untouched), -1);
        EXPECT_EQ(errorText(), kOutOfBounds);
    }
    EXPECT_EQ(untouched.AdapterName[0], 'u');
    EXPECT_EQ(pwGetAdapterInfo(0, nullptr), -1);

    char *name = nullptr;
    char *description = nullptr;
    // Str2 returns separate strings that the caller frees with pwFreeString.
    ASSERT_EQ(pwGetAdapterInfoStr2(1, &name, &description), 0);
    EXPECT_STREQ(name, "lo");
    EXPECT_STREQ(description, "Loopback");
    pwFreeString(name);
    pwFreeString(description);
    EXPECT_EQ(pwGetAdapterInfoStr2(7, &name, &description), -1);
}

TEST_F(PktwellSeam, SelectionAndBegin)
{
    ASSERT_EQ(PktwellInit(), 3);
    // -1 means nothing is selected yet; begin still opens adapter 0.
    EXPECT_EQ(pwGetCurrentAdapter(), -1);
    ASSERT_EQ(pwBegin(20), 0);
    EXPECT_EQ(state.openedDevice, "eth0") << "the first adapter is opened by default";
    EXPECT_EQ(state.snapLength, 262144) << "the default, 65536, keeps every frame whole";
    EXPECT_EQ(state.promiscuous, 1);

    EXPECT_EQ(pwSetCurrentAdapter(1), 0) << "selection during a capture";
    EXPECT_EQ(pwGetCurrentAdapter(), 1);
    // Selecting the same index again is accepted.
    EXPECT_EQ(pwSetCurrentAdapter(1), 0);
    // Out of range: refused, and the selection stays at 1.
    EXPECT_EQ(pwSetCurrentAdapter(3), -1);
    EXPECT_EQ(errorText(), kOutOfBounds);
    EXPECT_EQ(pwGetCurrentAdapter(), 1);

    EXPECT_EQ(pwBegin(20), -1) << "second begin";
    EXPECT_EQ(errorText(), kNotReady);
    state.frames.push_back(frameOf({1, 2, 3}));
    ByteArrayRef frame{};
    CaptureInfo info{};
    EXPECT_EQ(pwCapture(&frame, &info), 1) << "the first capture keeps delivering";
    EXPECT_EQ(state.openedDevice, "eth0");

    // A second pwEnd also returns 0 and closes nothing more, so there is one close in all.
    EXPECT_EQ(pwEnd(), 0);
    EXPECT_EQ(pwEnd(), 0);
    EXPECT_EQ(state.closes, 1);
    ASSERT_EQ(pwBegin(20), 0);
    EXPECT_EQ(state.openedDevice, "lo") << "the new selection takes effect at the next begin";
}

TEST_F(PktwellSeam, ErrorTextSurvivesSuccessfulCalls)
{
    ASSERT_EQ(PktwellInit(), 3);
    // Only the failing begin sets the text; the successful begin and selection after it leave it
    // in place.
    state.createFails = true;
    EXPECT_EQ(pwBegin(20), -1);
    EXPECT_EQ(errorText(), "Failed to open Device");
    state.createFails = false;
    ASSERT_EQ(pwBegin(20), 0);
    ASSERT_EQ(pwSetCurrentAdapter(2), 0);
    EXPECT_EQ(errorText(), "Failed to open Device");
}

TEST_F(PktwellSeam, CaptureNeedsAnOpenCapture)
{
    ASSERT_EQ(PktwellInit(), 3);
    ByteArrayRef frame{};
    CaptureInfo info{};
    // A queued frame shows that calls without an open capture read nothing.
    state.frames.push_back(frameOf({1}));
    EXPECT_EQ(pwCapture(&frame, &info), -1);
    EXPECT_EQ(errorText(), kNotReady);
    EXPECT_EQ(pwCaptureMemSafe(&frame), -1);
    ASSERT_EQ(pwBegin(20), 0);
    pwEnd();
    // After pwEnd, capture fails as it did before begin.
    EXPECT_EQ(pwCapture(&frame, &info), -1) << "after pwEnd";
    EXPECT_EQ(state.frames.size(), 1u) << "no frame was read";
}

TEST_F(PktwellSeam, MemoryModeDeliversAView)
{
    ASSERT_EQ(PktwellInit(), 3);
    ASSERT_EQ(pwBegin(20), 0);
    state.frames.push_back(frameOf({9, 8, 7, 6}, 3723, 654321));
    uint8_t own[4] = {};
    // The caller passes its own array and lockCount 5. The call repoints data at the fake's
    // buffer, sets count to the frame size and leaves lockCount as it was.
    ByteArrayRef frame{own, 4, 0, 5};
    CaptureInfo info{};
    ASSERT_EQ(pwCapture(&frame, &info), 1);
    EXPECT_EQ(frame.data, state.current.data()) << "a view, not a copy";
    EXPECT_EQ(frame.count, 4u);
    EXPECT_EQ(frame.lockCount, 5);
    EXPECT_EQ(own[0], 0);
    EXPECT_EQ(info.CapturedLength, 4);
    // 14 = 4 captured + 10 added by frameOf; 3723 s in UTC gives 1:02:03.
    EXPECT_EQ(info.WireLength, 14);
    EXPECT_EQ(info.Hour, 1);
    EXPECT_EQ(info.Minute, 2);
    EXPECT_EQ(info.Second, 3);
    EXPECT_EQ(info.Microseconds, 654321);
}

TEST_F(PktwellSeam, ReadTimeoutAndErrorsLeaveFrameAlone)
{
    ASSERT_EQ(PktwellInit(), 3);
    ASSERT_EQ(pwBegin(20), 0);
    // A null value fails and leaves a known error text to compare against.
    ASSERT_EQ(pwSetParam(0, nullptr), -1);
    const std::string before = errorText();
    // Replaces geterr so the library's copy of libpcap's reason can be checked.
    pktwell::pcapApi().geterr = [](pcap_t *) -> char * {
        static char reason[] = "The interface disappeared";
        return reason;
    };
    state.frames.push_back({-1, {}, {}});
    uint8_t own[2] = {};
    ByteArrayRef frame{own, 2, 0, 0};
    // The sentinel 7s show that info is not written on an error or a timeout.
    CaptureInfo info{7, 7, 7, 7, 7, 7};
    EXPECT_EQ(pwCapture(&frame, &info), -1);
    EXPECT_EQ(errorText(), before) << "libpcap read errors set no text";
    char *reason = pwGetPcapError();
    EXPECT_STREQ(reason, "The interface disappeared") << "libpcap's reason is kept apart";
    pwFreeString(reason);
    const auto start = std::chrono::steady_clock::now();
    // The script is now empty, so the fake answers 0 at once. The bound only checks that the call
    // adds no long wait of its own.
    EXPECT_EQ(pwCapture(&frame, &info), 0) << "nothing arrives: the read timeout passes";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(frame.data, own);
    EXPECT_EQ(info.Hour, 7);
}

TEST_F(PktwellSeam, MemorySafeBoundary)
{
    ASSERT_EQ(PktwellInit(), 3);
    // Mode 100 copies each frame into the caller's array.
    ASSERT_EQ(setParam(8, number(100)), 0);
    ASSERT_EQ(pwBegin(20), 0);
    const Bytes payload = {1, 2, 3, 4, 5};
    state.frames.push_back(frameOf(payload));
    state.frames.push_back(frameOf(payload));

    // An array exactly the frame's size is refused, because at least one element more is needed.
    // The frame is consumed all the same: of the two queued, none is left after the next call.
    Bytes exact(5, 0xAA);
    ByteArrayRef frame{exact.data(), 5, 0, 0};
    CaptureInfo info{};
    EXPECT_EQ(pwCapture(&frame, &info), -1);
    EXPECT_EQ(errorText(), "Buffer to small");
    EXPECT_EQ(info.CapturedLength, 5) << "info is filled all the same";
    EXPECT_EQ(exact[0], 0xAA);

    Bytes roomy(6, 0xAA);
    // Six elements for five bytes: the copy fits, the sixth keeps 0xAA, and data and lockCount are
    // kept.
    frame = {roomy.data(), 6, 0, 2};
    ASSERT_EQ(pwCapture(&frame, &info), 1);
    EXPECT_EQ(Bytes(roomy.begin(), roomy.begin() + 5), payload);
    EXPECT_EQ(roomy[5], 0xAA);
    EXPECT_EQ(frame.data, roomy.data());
    EXPECT_EQ(frame.lockCount, 2);

    state.frames.push_back(frameOf(payload));
    // A null data pointer with a nonzero count is refused by both calls, as are null arguments,
    // before any frame is read.
    ByteArrayRef broken{nullptr, 10, 0, 0};
    EXPECT_EQ(pwCapture(&broken, &info), -1);
    EXPECT_EQ(pwCaptureMemSafe(&broken), -1);
    EXPECT_FALSE(errorText().empty());
    EXPECT_EQ(pwCapture(nullptr, &info), -1);
    EXPECT_EQ(pwCapture(&frame, nullptr), -1);
    EXPECT_EQ(state.frames.size(), 1u) << "a bad descriptor consumes no frame";
    // The memory-safe call then reads the frame left queued.
    EXPECT_EQ(pwCaptureMemSafe(&frame), 1);
}

TEST_F(PktwellSeam, FixedWayExportsIgnoreTheMode)
{
    ASSERT_EQ(PktwellInit(), 3);
    ASSERT_EQ(setParam(8, number(100)), 0);
    ASSERT_EQ(pwBegin(20), 0);
    state.frames.push_back(frameOf({4, 5}));
    ByteArrayRef frame{};
    CaptureInfo info{};
    // pwCaptureMem hands back a view although the mode is set to copy.
    ASSERT_EQ(pwCaptureMem(&frame, &info), 1);
    EXPECT_EQ(frame.data, state.current.data());
    CaptureInfo diskInfo{};
    // pwCaptureDiskSafe needs a dump file, and only a begin in disk mode opens one.
    EXPECT_EQ(pwCaptureDiskSafe(&diskInfo), -1) << "no dump file after a memory-mode begin";
    EXPECT_EQ(errorText(), kNotReady);
}

// One pwSetParam call: code, value, expected result, and the notice texts it should post, each
// under the caption SET.
struct ParamCase {
    uint32_t code;
    ParamValue value;
    int32_t result;
    std::vector<std::string> notices;
};

TEST_F(PktwellSeam, SetParamTable)
{
    // A 16-bit integer and a double, to show which codes check the value's type.
    ParamValue i2{};
    i2.tag = PW_VT_I2;
    i2.value.i2 = -1;
    ParamValue real{};
    real.tag = PW_VT_R8;
    real.value.r8 = 1;
    const WideText text1500 = wide("1500");
    const WideText empty = wide("");
    const std::vector<ParamCase> cases = {
        {0, number(65536), 0, {}},
        {0, number(65537), -1, {}},
        {0, number(0), -1, {}},
        {0, text1500.value(), -1, {}},
        {1, number(2), -1, {}},
        {1, number(0), 0, {}},
        {2, empty.value(), -1, {}},
        {2, number(5), -1, {}},
        {8, number(9), 0, {"MEMORY", "DISK"}},
        {8, number(101), 0, {"MEMORY SAFE", "DISK"}},
        {8, number(100), 0, {"MEMORY SAFE"}},
        {8, number(12), 0, {"MEMORY"}},
        {8, number(102), -1, {}},
        {8, number(0), 0, {}},
        {8, i2, -1, {}},
        {7, number(5), 0, {}},
        {static_cast<uint32_t>(-1), number(5), 0, {}},
        {9, text1500.value(), 0, {}},
        {7, real, -1, {}},
    };
    // Cases run in order against the same library state. Notices are cleared before each, so only
    // that call's are compared. Code 0 takes 65536 but not 65537, 0 or text. Code 1 takes 0 but
    // not 2. Code 2 needs non-empty text. Code 8 takes 9, 101, 100, 12 and 0 but not 102 or an I2.
    // Codes 7, all-ones and 9 are accepted silently, though 7 rejects a double.
    for (const ParamCase &c : cases) {
        state.notices.clear();
        EXPECT_EQ(pwSetParam(c.code, &c.value), c.result) << "code " << c.code;
        std::vector<std::string> shown;
        for (auto &[text, caption] : state.notices) {
            EXPECT_EQ(caption, "SET");
            shown.push_back(text);
        }
        EXPECT_EQ(shown, c.notices) << "code " << c.code;
    }
}

TEST_F(PktwellSeam, ParametersReachTheNextBegin)
{
    ASSERT_EQ(PktwellInit(), 3);
    // Snap length and promiscuous mode are only stored here; the next begin passes them to
    // libpcap.
    ASSERT_EQ(setParam(0, number(1500)), 0);
    ASSERT_EQ(setParam(1, number(0)), 0);
    // The kernel buffer size needs an open adapter, and 0 is refused.
    EXPECT_EQ(pwSetKernelBuffSize(1 << 20), -1) << "no adapter open";
    EXPECT_EQ(errorText(), kNotReady);
    ASSERT_EQ(pwBegin(20), 0);
    EXPECT_EQ(state.snapLength, 1500);
    EXPECT_EQ(state.promiscuous, 0);
    EXPECT_EQ(pwSetKernelBuffSize(0), -1);
    EXPECT_EQ(pwSetKernelBuffSize(4 << 20), 0);
    pwEnd();
    ASSERT_EQ(pwBegin(20), 0);
    // The size accepted on the earlier capture is applied when the next begin opens the adapter.
    EXPECT_EQ(state.bufferSize, 4 << 20);
}

TEST_F(PktwellSeam, DiskModeWritesACaptureFile)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("out.cap").toStdString();
    ASSERT_EQ(PktwellInit(), 3);
    // The file name goes in as UTF-16 text; setting it posts one notice with the path as its text.
    const WideText name = wide(path);
    ASSERT_EQ(setParam(2, name.value()), 0);
    ASSERT_EQ(state.notices.size(), 1u);
    EXPECT_EQ(state.notices[0], std::make_pair(path, std::string("SET UP DUMP FILENAME")));
    ASSERT_EQ(setParam(8, number(1)), 0);
    ASSERT_EQ(pwBegin(20), 0);
    // Two frames stamped 10 s and 11 s.
    state.frames.push_back(frameOf({1, 2, 3}, 10, 5));
    state.frames.push_back(frameOf({4, 5, 6, 7}, 11, 6));
    uint8_t own[1] = {0x55};
    ByteArrayRef frame{own, 1, 0, 0};
    CaptureInfo info{};
    // In disk mode pwCapture writes the frame to the file and leaves the caller's array alone.
    EXPECT_EQ(pwCapture(&frame, &info), 1);
    EXPECT_EQ(frame.data, own) << "the caller's array is untouched";
    EXPECT_EQ(own[0], 0x55);
    // The disk-only export writes the second frame and fills its info.
    EXPECT_EQ(pwCaptureDiskSafe(&info), 1);
    EXPECT_EQ(info.CapturedLength, 4);
    pwEnd();
    // pwEnd closes the dump file exactly once.
    EXPECT_EQ(state.dumpCloses, 1);

    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t *file = pcap_open_offline(path.c_str(), errbuf);
    ASSERT_NE(file, nullptr) << errbuf;
    pcap_pkthdr *h;
    const u_char *d;
    // The file holds both frames in order and nothing more.
    ASSERT_EQ(pcap_next_ex(file, &h, &d), 1);
    EXPECT_EQ(Bytes(d, d + h->caplen), (Bytes{1, 2, 3}));
    EXPECT_EQ(h->ts.tv_sec, 10);
    ASSERT_EQ(pcap_next_ex(file, &h, &d), 1);
    EXPECT_EQ(Bytes(d, d + h->caplen), (Bytes{4, 5, 6, 7}));
    EXPECT_EQ(pcap_next_ex(file, &h, &d), PCAP_ERROR_BREAK);
    pcap_close(file);
}

TEST_F(PktwellSeam, DumpFileThatCannotBeOpened)
{
    ASSERT_EQ(PktwellInit(), 3);
    const WideText name = wide("/nonexistent-folder/dump.cap");
    ASSERT_EQ(setParam(2, name.value()), 0);
    ASSERT_EQ(setParam(8, number(1)), 0);
    // With a dump file that cannot be created, begin fails, but the adapter it opened stays open
    // until pwEnd.
    EXPECT_EQ(pwBegin(20), -1);
    EXPECT_EQ(errorText(), "Error opening DUMP File, use pwSetParam to set a different filename");
    EXPECT_EQ(state.closes, 0) << "the adapter stays open";
    EXPECT_EQ(pwEnd(), 0);
    EXPECT_EQ(state.closes, 1);

    // A 305-character path is refused, with a text saying it is too long.
    const WideText tooLong = wide("/tmp/" + std::string(300, 'a'));
    EXPECT_EQ(setParam(2, tooLong.value()), -1);
    EXPECT_NE(errorText().find("too long"), std::string::npos);
}

TEST_F(PktwellSeam, SwitchingToDiskModeMidCapture)
{
    ASSERT_EQ(PktwellInit(), 3);
    ASSERT_EQ(pwBegin(20), 0);
    // Switching to disk mode after begin leaves this capture without a dump file, so capture fails
    // and the frame stays queued.
    ASSERT_EQ(setParam(8, number(1)), 0);
    state.frames.push_back(frameOf({1}));
    ByteArrayRef frame{};
    CaptureInfo info{};
    EXPECT_EQ(pwCapture(&frame, &info), -1) << "no dump file is open for this capture";
    EXPECT_EQ(state.frames.size(), 1u);
}

TEST_F(PktwellSeam, SendPacket)
{
    ASSERT_EQ(PktwellInit(), 3);
    uint8_t bytes[] = {0xDE, 0xAD};
    ByteArrayRef frame{bytes, 2, 0, 0};
    EXPECT_EQ(pwSendPacket(&frame), -1) << "nothing open";
    ASSERT_EQ(pwBegin(20), 0);
    // The bytes reach the send call unchanged.
    EXPECT_EQ(pwSendPacket(&frame), 0);
    EXPECT_EQ(state.sent, (Bytes{0xDE, 0xAD}));
    ByteArrayRef none{bytes, 0, 0, 0};
    EXPECT_EQ(pwSendPacket(&none), -1) << "libpcap's result is passed through";
    // A null data pointer with a count of 4 is refused.
    ByteArrayRef broken{nullptr, 4, 0, 0};
    EXPECT_EQ(pwSendPacket(&broken), -1);
}

} // namespace
