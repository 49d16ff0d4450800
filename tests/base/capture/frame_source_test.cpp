// Reading frames from an adapter: the capture ring is large enough to take a
// burst at ten-gigabit rates.
#include "capture/adapter_list.h"
#include "capture/frame_source.h"
#include "capture/pktwell_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Bytes of this process's memory mapped from sockets: a live capture's ring.
unsigned long long socketMappedBytes()
{
    std::ifstream maps("/proc/self/maps");
    unsigned long long total = 0;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("socket:") == std::string::npos)
            continue;
        unsigned long long from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        range >> std::hex >> from >> dash >> to;
        total += to - from;
    }
    return total;
}

TEST(FrameSource, ALiveCaptureAsksForALargeRing)
{
    capture::Pktwell library;
    const auto adapters = capture::listAdapters(library);
    ASSERT_TRUE(adapters);
    int lo = -1;
    for (const capture::Adapter &a : *adapters)
        if (a.name == "lo")
            lo = a.index;
    ASSERT_GE(lo, 0);
    ASSERT_EQ(library.setCurrentAdapter(static_cast<int16_t>(lo)), 0);
    const unsigned long long before = socketMappedBytes();
    capture::FrameSource source(library);
    QString why;
    ASSERT_TRUE(source.open({}, &why)) << why.toStdString();
    EXPECT_GE(socketMappedBytes() - before, static_cast<unsigned long long>(capture::FrameSource::kKernelBufferBytes))
        << "the ring that absorbs a scheduling pause";
    source.close();
    library.terminate();
}

} // namespace
