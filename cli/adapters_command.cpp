/*
 * Prints one tab-separated line per adapter index up to the count that init reports. After a
 * successful init, terminate is called on every path out.
 */
#include "cli/commands.h"

#include "capture/pktwell_loader.h"

#include <cstdio>

namespace cli {

int adapters(const QStringList &arguments)
{
    static const char *usage = "usage: clipsnare-cli adapters\n"
                               "Prints INDEX<TAB>NAME<TAB>DESCRIPTION for every capture adapter.\n";
    if (arguments == QStringList{"--help"}) {
        std::fputs(usage, stdout);
        return kExitOk;
    }
    if (!arguments.isEmpty())
        return usageError("adapters", usage, "unexpected argument " + arguments.first());
    capture::Pktwell library;
    const int32_t count = library.init();
    // A negative count means init failed, and terminate is not called.
    if (count < 0) {
        std::fprintf(stderr, "%s\n", library.errorDescription().c_str());
        return kExitFailure;
    }
    for (int16_t i = 0; i < count; ++i) {
        AdapterInfo info{};
        // Any lookup failure ends the command, but lines already printed for earlier adapters stay
        // on standard output.
        if (library.getAdapterInfo(i, &info) != 0) {
            std::fprintf(stderr, "%s\n", library.errorDescription().c_str());
            library.terminate();
            return kExitFailure;
        }
        std::printf("%d\t%s\t%s\n", i, info.AdapterName, info.Description);
    }
    library.terminate();
    return kExitOk;
}

} // namespace cli
