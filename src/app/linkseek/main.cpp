// linkseek: finds the adapter that carries the user's web traffic and stores
// it as clipsnare's default adapter.
#include "capture/pktwell_loader.h"
#include "controls/app_icon.h"
#include "desktop/program_config.h"
#include "linkseek/adapter_search_window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(controls::applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false); // the close ends once the capture has stopped
    capture::Pktwell library;
    linkseek::AdapterSearchWindow window(library, desktop::loadDeploymentConfig("linkseek"));
    QObject::connect(&window, &linkseek::AdapterSearchWindow::closed, &app, &QCoreApplication::quit);
    window.show();
    return app.exec();
}
