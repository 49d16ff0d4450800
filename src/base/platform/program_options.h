// --help and --version for the window programs, answered before any window
// (or display) is needed; the programs' own command lines stay as they are
// designed ("clipsnare -mlstart", "reelview FILE", "reelview -openbox").
#pragma once

#include <QStringList>

#include <optional>

namespace platform {

struct ProgramHelp {
    const char *name; // "reelview"
    const char *usage; // printed by --help
};

// The exit status when --help or --version was asked for (and has been
// printed), or nothing to go on. A leading "--" ends this reading: it is
// taken away, and what follows it is the program's own ("reelview --
// --help" plays a file named --help).
std::optional<int> answerStandardOptions(const ProgramHelp &program, QStringList &arguments);

} // namespace platform
