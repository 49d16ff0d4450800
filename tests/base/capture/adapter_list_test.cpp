// The adapter list every caller shares, from the real library.
#include "capture/adapter_list.h"
#include "capture/pktwell_loader.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The kind is decided from the name alone. "anyway0" stays Network even though it starts with
// "any", while usbmon1, nflog, dbus-* and bluetooth* names are pseudo-devices.
TEST(AdapterList, KindsByDeviceName)
{
    struct {
        const char *name;
        capture::AdapterKind kind;
    } cases[] = {
        {"lo", capture::AdapterKind::Network},
        {"eth0", capture::AdapterKind::Network},
        {"wlp2s0", capture::AdapterKind::Network},
        {"docker0", capture::AdapterKind::Network},
        {"any", capture::AdapterKind::PseudoDevice},
        {"bluetooth-monitor", capture::AdapterKind::PseudoDevice},
        {"bluetooth0", capture::AdapterKind::PseudoDevice},
        {"nflog", capture::AdapterKind::PseudoDevice},
        {"nfqueue", capture::AdapterKind::PseudoDevice},
        {"dbus-system", capture::AdapterKind::PseudoDevice},
        {"dbus-session", capture::AdapterKind::PseudoDevice},
        {"usbmon1", capture::AdapterKind::PseudoDevice},
        {"anyway0", capture::AdapterKind::Network},
    };
    for (const auto &c : cases)
        EXPECT_EQ(capture::adapterKindOf(c.name), c.kind) << c.name;
}

// Every entry as the library's own table has it, in its order.
TEST(AdapterList, TheLibrarysTableInItsOrder)
{
    // Loads the library from its default location; the list is compared against the library's own
    // per-index answers.
    capture::Pktwell library;
    QString why;
    const std::optional<std::vector<capture::Adapter>> adapters = capture::listAdapters(library, &why);
    ASSERT_TRUE(adapters) << why.toStdString();
    ASSERT_FALSE(adapters->empty());
    bool loopback = false;
    for (std::size_t i = 0; i < adapters->size(); ++i) {
        const capture::Adapter &a = (*adapters)[i];
        // Each adapter's index must equal its position in the returned vector.
        EXPECT_EQ(a.index, static_cast<int>(i));
        AdapterInfo info{};
        ASSERT_EQ(library.getAdapterInfo(static_cast<int16_t>(i), &info), 0);
        EXPECT_EQ(a.name, QString::fromLocal8Bit(info.AdapterName));
        EXPECT_EQ(a.description, QString::fromLocal8Bit(info.Description));
        // The loopback must be present and classed as Network, so the loop also proves the list is
        // not empty of real interfaces.
        if (a.name == "lo") {
            loopback = true;
            EXPECT_EQ(a.kind, capture::AdapterKind::Network);
        }
    }
    EXPECT_TRUE(loopback);
    library.terminate();
}

TEST(AdapterList, AMissingLibraryIsTheLoadersFailure)
{
    // With a path that cannot load, listAdapters returns nothing, the loader records its failure,
    // and why names the path.
    capture::Pktwell library("/nonexistent/libpktwell.so");
    QString why;
    EXPECT_FALSE(capture::listAdapters(library, &why));
    EXPECT_TRUE(library.loaderFailed());
    EXPECT_TRUE(why.contains("/nonexistent/libpktwell.so")) << why.toStdString();
}

} // namespace
