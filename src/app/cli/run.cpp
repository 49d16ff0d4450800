/*
 * Entry of the command-line program. dispatch reads the global options and the command name from
 * the front of the arguments and hands the rest to that command's run function, found in
 * kCommands. run then flushes standard output, so that a failed write turns a success into
 * kExitWrite. Help, version and usage errors return here without running any command.
 */
#include "cli/commands.h"

#include "cli/options.h"
#include "cli/terminal.h"

#include <cstdio>

namespace cli {

namespace {

constexpr const char *kUsage = "Usage: clipsnare-cli [-h | -V] COMMAND [OPTIONS]\n"
                               "Finds the links of videos and audio in captured web traffic, and downloads\n"
                               "them, without windows.\n"
                               "\n"
                               "Commands:\n"
                               "  adapters      list the capture adapters\n"
                               "  scan          print the links and streams found in live traffic or a\n"
                               "                capture file\n"
                               "  fetch         download a link, or save an HLS or DASH stream as one file\n"
                               "  help COMMAND  the options of COMMAND (as COMMAND --help)\n"
                               "\n"
                               "Options:\n"
                               "  -h, --help     print this and exit\n"
                               "  -V, --version  print the version and exit\n"
                               "\n"
                               "Exit status: 0 done, 2 wrong usage, others by cause (see clipsnare-cli(1)).\n";

struct Command {
    const char *name;
    int (*run)(const QStringList &arguments);
};

// Looked up in this order by commandNamed; a name not listed is an unknown command, for "help
// COMMAND" as well as on its own.
constexpr Command kCommands[] = {
    {.name = "adapters", .run = adapters},
    {.name = "scan", .run = scan},
    {.name = "fetch", .run = fetch},
};

const Command *commandNamed(const QString &name)
{
    for (const Command &c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

int dispatch(QStringList arguments)
{
    if (arguments.isEmpty())
        return usageError({}, QStringLiteral("no command given"));
    const QString first = arguments.first();
    if (first == "-h" || first == "--help") {
        writeOutput(kUsage);
        return kExitOk;
    }
    if (first == "-V" || first == "--version") {
        writeOutput(QByteArray(kProgram) + ' ' + kVersion + '\n');
        return kExitOk;
    }
    // A lone "-" is not taken as an option: it falls through to the command lookup, which reports
    // it as an unknown command.
    if (first.startsWith('-') && first != "-")
        return usageError({}, QStringLiteral("unknown option '%1' (options of a command come after it)").arg(first));
    arguments.removeFirst();
    if (first == "help") {
        if (arguments.isEmpty()) {
            writeOutput(kUsage);
            return kExitOk;
        }
        const Command *command = commandNamed(arguments.first());
        // With a known command plus more words the complaint is the count; with an unknown one it
        // names the first word after help.
        if (!command || arguments.size() > 1)
            return usageError({}, command ? QStringLiteral("help takes one command")
                                          : QStringLiteral("unknown command '%1'").arg(arguments.first()));
        // "help fetch" runs fetch with only --help, so each command prints its own usage text and
        // exit status.
        return command->run({QStringLiteral("--help")});
    }
    const Command *command = commandNamed(first);
    if (!command)
        return usageError({}, QStringLiteral("unknown command '%1'").arg(first));
    return command->run(arguments);
}

} // namespace

int run(QStringList arguments)
{
    const int status = dispatch(std::move(arguments));
    // Whatever was printed must have arrived: help into /dev/full is no
    // success.
    const OutputState output = flushOutput();
    if (!output.ok && !output.readerGone) {
        say("cannot write to standard output: " + output.why);
        // An earlier failure keeps its own status, and only a success becomes kExitWrite; a closed
        // pipe (readerGone) is not reported and leaves the status as it was.
        return status == kExitOk ? kExitWrite : status;
    }
    return status;
}

} // namespace cli
