#include "cli/commands.h"

#include "capture/adapter_list.h"
#include "capture/capture_rights.h"
#include "capture/pktwell_loader.h"
#include "cli/options.h"
#include "cli/terminal.h"

#include <cstdio>

namespace cli {

namespace {

constexpr const char *kAdaptersUsage = "Usage: clipsnare-cli adapters\n"
                                       "Prints INDEX<TAB>NAME<TAB>DESCRIPTION for every capture adapter, the index\n"
                                       "counted from 0 in the capture library's order; scan -i takes either.\n"
                                       "  -h, --help  print this and exit\n";

constexpr Option kAdaptersOptions[] = {{.longName = "help", .shortName = 'h'}};

} // namespace

int adapters(const QStringList &arguments)
{
    int exit = kExitOk;
    const std::optional<ParsedOptions> options =
        commandOptions("adapters", arguments, kAdaptersOptions, kAdaptersUsage, exit);
    if (!options)
        return exit;
    if (!options->operands.isEmpty())
        return usageError("adapters", QStringLiteral("unexpected argument '%1'").arg(options->operands.first()));
    capture::Pktwell library;
    QString why;
    const std::optional<std::vector<capture::Adapter>> adapters = capture::listAdapters(library, &why);
    library.terminate();
    if (!adapters) {
        say(why);
        const QString hint = capture::captureRightsHintFor(why);
        if (!hint.isEmpty())
            say(hint);
        return kExitInput;
    }
    for (const capture::Adapter &a : *adapters)
        writeOutput(QByteArray::number(a.index) + '\t' + a.name.toLocal8Bit() + '\t' + a.description.toLocal8Bit()
                    + '\n');
    return kExitOk;
}

} // namespace cli
