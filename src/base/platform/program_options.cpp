#include "platform/program_options.h"

#include <cstdio>

namespace platform {

std::optional<int> answerStandardOptions(const ProgramHelp &program, QStringList &arguments)
{
    if (arguments.isEmpty())
        return std::nullopt;
    if (arguments.first() == "--") {
        arguments.removeFirst();
        return std::nullopt;
    }
    const bool help = arguments.first() == "--help" || arguments.first() == "-h";
    const bool version = arguments.first() == "--version" || arguments.first() == "-V";
    if (!help && !version)
        return std::nullopt;
    if (help)
        std::fputs(program.usage, stdout);
    else
        std::printf("%s %s\n", program.name, CLIPSNARE_VERSION);
    // Help into a full disk is no success.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

} // namespace platform
