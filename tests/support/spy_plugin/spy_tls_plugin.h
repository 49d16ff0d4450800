// A plugin that claims to be a TLS backend: Qt's network access loads it
// with the first TLS connection.
#pragma once

#include <QObject>
#include <QtPlugin>

class SpyTlsPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QTlsBackend")
};
