// clipsnare: the start-up routine, then the main window, or the media
// library on its own.
#include "capture/pktwell_loader.h"
#include "clipsnare/main_window.h"
#include "clipsnare/media_library_window.h"
#include "clipsnare/startup.h"
#include "controls/app_icon.h"
#include "desktop/program_config.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(controls::applicationIcon());
    // The program lives in the tray with its window hidden: it ends when the
    // main window's closing sequence says so, not with its last window.
    QApplication::setQuitOnLastWindowClosed(false);

    const clipsnare::StartNext next =
        clipsnare::runStartUp(app.arguments().mid(1), QCoreApplication::applicationDirPath());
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
