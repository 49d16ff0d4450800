// clipsnare: the start-up routine, then the main window, or the media
// library on its own.
#include "capture/pktwell_loader.h"
#include "clipsnare/main_window.h"
#include "clipsnare/media_library_window.h"
#include "clipsnare/startup.h"
#include "controls/app_icon.h"
#include "desktop/program_config.h"

#include "platform/crypto_lifetime.h"
#include "platform/no_rights.h"
#include "platform/program_options.h"

#include <QApplication>

#include <cstdio>

namespace {

constexpr platform::ProgramHelp kHelp{
    .name = "clipsnare",
    .usage = "Usage: clipsnare [-mlstart]\n"
             "Watches the web traffic of this machine on one adapter and offers each video\n"
             "or audio link the browser asks for in a small window: download it, play it,\n"
             "or hand it to the desktop. The program lives in the notification area.\n"
             "\n"
             "  -mlstart       open only the online media library\n"
             "  -h, --help     print this and exit\n"
             "  -V, --version  print the version and exit\n"
             "\n"
             "The first start runs linkseek to find the adapter. clipsnare-cli does the\n"
             "same from a terminal; see clipsnare(1) and clipsnare-cli(1).\n"};

} // namespace

int main(int argc, char **argv)
{
    // Before anything loads a plugin: rights belong to the capture helper.
    if (platform::giveUpCapabilities())
        std::fputs("clipsnare: capabilities given up: capture rights belong to clipsnare-capture\n", stderr);
    platform::keepCryptoStateUntilExit();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<int> status = platform::answerStandardOptions(kHelp, arguments))
        return *status;
    QApplication app(argc, argv);
    QApplication::setWindowIcon(controls::applicationIcon());
    // The program lives in the tray with its window hidden: it ends when the
    // main window's closing sequence says so, not with its last window.
    QApplication::setQuitOnLastWindowClosed(false);

    const clipsnare::StartNext next = clipsnare::runStartUp(arguments, QCoreApplication::applicationDirPath());
    if (next == clipsnare::StartNext::End)
        return 0;
    const config::DeploymentConfig config = desktop::loadDeploymentConfig("Clipsnare");
    // The program's own connections, which the monitor must leave alone.
    config::OwnConnections own;
    if (next == clipsnare::StartNext::MediaLibrary) {
        // The library alone: the program lives as long as its window.
        QObject::connect(clipsnare::MediaLibraryWindow::open(own, config), &QObject::destroyed, &app,
                         &QCoreApplication::quit);
        return app.exec();
    }

    capture::Pktwell library;
    clipsnare::MainWindow window(library, own, config);
    if (!window.load())
        return 0;
    window.setMediaLibraryOpener(
        [&own, &config, &window] { clipsnare::MediaLibraryWindow::open(own, config, &window); });
    QObject::connect(&window, &clipsnare::MainWindow::closed, &app, &QCoreApplication::quit);
    QObject::connect(&window, &clipsnare::MainWindow::quitRequested, &app, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}
