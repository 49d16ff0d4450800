// reelview: plays a local FLV file; "-openbox" asks for one at once.
#include "controls/app_icon.h"
#include "desktop/program_config.h"
#include "reelview/player_window.h"

#include "platform/crypto_lifetime.h"
#include "platform/no_rights.h"
#include "platform/program_options.h"

#include <QApplication>

#include <cstdio>

namespace {

constexpr platform::ProgramHelp kHelp{
    .name = "reelview",
    .usage = "Usage: reelview [FILE | -openbox]\n"
             "Plays a local FLV file: the one named, one chosen at once with -openbox, or\n"
             "one dropped on its window. A name that starts with '-' follows '--'.\n"
             "\n"
             "  -openbox       ask for a file to play\n"
             "  -h, --help     print this and exit\n"
             "  -V, --version  print the version and exit\n"};

} // namespace

int main(int argc, char **argv)
{
    // Before anything loads a plugin: rights belong to the capture helper.
    if (platform::giveUpCapabilities())
        std::fputs("reelview: capabilities given up: capture rights belong to clipsnare-capture\n", stderr);
    platform::keepCryptoStateUntilExit();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<int> status = platform::answerStandardOptions(kHelp, arguments))
        return *status;
    QApplication app(argc, argv);
    QApplication::setWindowIcon(controls::applicationIcon());
    config::OwnConnections own;
    reelview::PlayerWindow window(own, desktop::loadDeploymentConfig("reelview"),
                                  QCoreApplication::applicationFilePath());
    window.show();
    window.load(arguments);
    return app.exec();
}
