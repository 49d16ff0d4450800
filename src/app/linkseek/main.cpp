// linkseek: finds the adapter that carries the user's web traffic and stores
// it as clipsnare's default adapter.
#include "capture/pktwell_loader.h"
#include "controls/app_icon.h"
#include "desktop/program_config.h"
#include "linkseek/adapter_search_window.h"

#include "platform/crypto_lifetime.h"
#include "platform/no_rights.h"
#include "platform/program_options.h"

#include <QApplication>

#include <cstdio>

namespace {

constexpr platform::ProgramHelp kHelp{
    .name = "linkseek",
    .usage = "Usage: linkseek\n"
             "Finds the network adapter that carries this machine's web traffic: tries\n"
             "each adapter with a web request of its own and stores the one you accept as\n"
             "clipsnare's default adapter.\n"
             "\n"
             "  -h, --help     print this and exit\n"
             "  -V, --version  print the version and exit\n"};

} // namespace

int main(int argc, char **argv)
{
    // Before anything loads a plugin: rights belong to the capture helper.
    if (platform::giveUpCapabilities())
        std::fputs("linkseek: capabilities given up: capture rights belong to clipsnare-capture\n", stderr);
    platform::keepCryptoStateUntilExit();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<int> status = platform::answerStandardOptions(kHelp, arguments))
        return *status;
    QApplication app(argc, argv);
    QApplication::setWindowIcon(controls::applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false); // the close ends once the capture has stopped
    capture::Pktwell library;
    linkseek::AdapterSearchWindow window(library, desktop::loadDeploymentConfig("linkseek"));
    QObject::connect(&window, &linkseek::AdapterSearchWindow::closed, &app, &QCoreApplication::quit);
    window.show();
    return app.exec();
}
