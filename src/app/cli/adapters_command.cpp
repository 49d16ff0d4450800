#include "cli/commands.h"

#include "capture/adapter_list.h"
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
    QString why;
    const std::optional<std::vector<capture::Adapter>> adapters = capture::listAdapters(library, &why);
    if (!adapters) {
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        library.terminate();
        return kExitFailure;
    }
    for (const capture::Adapter &a : *adapters)
        std::printf("%d\t%s\t%s\n", a.index, a.name.toLocal8Bit().constData(), a.description.toLocal8Bit().constData());
    library.terminate();
    return kExitOk;
}

} // namespace cli
