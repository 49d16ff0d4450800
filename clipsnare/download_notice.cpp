/*
 * Shows a balloon from a tray icon made just for it and owned by the application object, so the
 * icon outlives the caller; clicking the balloon opens the saved file's folder.
 */
#include "clipsnare/download_notice.h"

#include "controls/tray_icon.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace clipsnare {

namespace {
constexpr int kShownMs = 10000;
} // namespace

bool showSavedNotice(const QString &path)
{
    if (!controls::TrayIcon::available())
        return false;
    const QFileInfo file(path);
    auto *icon = new controls::TrayIcon(QCoreApplication::instance());
    icon->create("Saved " + file.fileName());
    const QString folder = QUrl::fromLocalFile(file.absolutePath()).toString();
    QObject::connect(icon, &controls::TrayIcon::balloonClicked, icon, [folder] { platform::Shell::open(folder); });
    icon->showBalloon({"Download Complete", "Saved " + file.fileName() + "\nin " + file.absolutePath(),
                       controls::TrayIcon::BalloonIcon::Information, kShownMs});
    // Deleting the icon 12000 ms after the start gives the 10000 ms balloon time to close, and the
    // click connection goes with the icon.
    QTimer::singleShot(kShownMs + 2000, icon, &QObject::deleteLater);
    return true;
}

} // namespace clipsnare
