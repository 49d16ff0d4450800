#include "cli/commands.h"

#include <cstdio>

namespace cli {

namespace {

constexpr const char *kUsage =
    "usage: clipsnare-cli COMMAND [OPTIONS]\n"
    "       clipsnare-cli --help | --version\n"
    "commands (each takes --help):\n"
    "  adapters                      list the capture adapters\n"
    "  scan [-r FILE | -i ADAPTER] [--keylog FILE] [--save-requests DIR] [--deployment FILE]\n"
    "       [--json] [--stats]\n"
    "                                print the links and streams found in live traffic or a\n"
    "                                capture file\n"
    "  fetch URL -o FILE [--replay REQUEST_FILE] [--header 'NAME: VALUE']... [--ca-file FILE]\n"
    "        [--timeout SECONDS] [--max-time SECONDS] [--deployment FILE] [--stream]\n"
    "                                download one link, or save an HLS or DASH stream as one\n"
    "                                file, with the program's own client\n";

} // namespace

int run(QStringList arguments)
{
    if (arguments.isEmpty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    if (arguments.first() == "--help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (arguments.first() == "--version") {
        std::puts("clipsnare-cli " CLIPSNARE_VERSION);
        return kExitOk;
    }
    const QString command = arguments.takeFirst();
    if (command == "adapters")
        return adapters(arguments);
    if (command == "scan")
        return scan(arguments);
    if (command == "fetch")
        return fetch(arguments);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

} // namespace cli
