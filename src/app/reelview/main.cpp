// reelview: plays a local FLV file; "-openbox" asks for one at once.
#include "controls/app_icon.h"
#include "desktop/program_config.h"
#include "reelview/player_window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(controls::applicationIcon());
    config::OwnConnections own;
    reelview::PlayerWindow window(own, desktop::loadDeploymentConfig("reelview"),
                                  QCoreApplication::applicationFilePath());
    window.show();
    window.load(app.arguments().mid(1));
    return app.exec();
}
