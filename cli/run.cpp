/*
 * Hands the first argument to the adapters, scan or fetch command with the rest, and answers
 * --help and --version itself.
 */
#include "cli/commands.h"

#include <cstdio>

namespace cli {

namespace {

constexpr const char *kUsage =
    "usage: clipsnare-cli COMMAND [OPTIONS]\n"
    "       clipsnare-cli --help | --version\n"
    "commands (each takes --help):\n"
    "  adapters                      list the capture adapters\n"
    "  scan [-r FILE | -i ADAPTER] [--deployment FILE] [--json] [--stats]\n"
    "                                print the links found in live traffic or a capture file\n"
    "  fetch URL -o FILE [--replay REQUEST_FILE] [--timeout SECONDS] [--max-time SECONDS]\n"
    "                                download one link with the program's own client\n";

} // namespace

int run(QStringList arguments)
{
    // With no command, the usage goes to standard error with a usage status. A leading --help
    // prints the same usage to standard output as success.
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
    // takeFirst removes the command name, so each command sees only its own options.
    const QString command = arguments.takeFirst();
    if (command == "adapters")
        return adapters(arguments);
    if (command == "scan")
        return scan(arguments);
    if (command == "fetch")
        return fetch(arguments);
    // An unknown command gets the usage on standard error, as an empty argument list does.
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

} // namespace cli
