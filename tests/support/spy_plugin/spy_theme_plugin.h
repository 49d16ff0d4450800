// A plugin that claims to be the platform theme "spy": a window program
// started with QT_QPA_PLATFORMTHEME=spy loads it as its application starts.
#pragma once

#include <QObject>
#include <QtPlugin>

class SpyThemePlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformThemeFactoryInterface.5.1" FILE "spy_theme.json")
};
