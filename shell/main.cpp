// clipsnare: the start-up routine, then the main window, or the media
// library on its own.
#include "capture/pktwell_loader.h"
#include "config/deployment_config.h"
#include "controls/app_icon.h"
#include "shell/frmmain.h"
#include "shell/startup.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Until the media library exists: say so in a small window of its own.
QWidget *openMediaLibrary()
{
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle("Bookmark And Share Online Beta");
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel("The online media library is not available yet."));
    window->resize(360, 90);
    window->show();
    return window;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(applicationIcon());
    // The program lives in the tray with its window hidden: it ends when the
    // main window's closing sequence says so, not with its last window.
    QApplication::setQuitOnLastWindowClosed(false);

    const StartNext next = runStartUp(app.arguments().mid(1), QCoreApplication::applicationDirPath());
    if (next == StartNext::End)
        return 0;
    const DeploymentConfig config = DeploymentConfig::load(DeploymentConfig::defaultPath());
    if (next == StartNext::MediaLibrary) {
        QObject::connect(openMediaLibrary(), &QObject::destroyed, &app, &QCoreApplication::quit);
        return app.exec();
    }

    Pktwell library;
    clipsnare::frmMain window(library, config);
    if (!window.load())
        return 0;
    window.setMediaLibraryOpener([] { openMediaLibrary(); });
    QObject::connect(&window, &clipsnare::frmMain::closed, &app, &QCoreApplication::quit);
    QObject::connect(&window, &clipsnare::frmMain::quitRequested, &app, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}
