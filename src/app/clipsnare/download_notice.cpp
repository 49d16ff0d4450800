/*
 * Shows a "Saved NAME" balloon on a download's tray icon, creating the icon or retitling it. A
 * click on the balloon opens the folder that holds the file. The icon is removed after the icon
 * wait plus the balloon's showing time.
 */
#include "clipsnare/download_notice.h"

#include "controls/tray_icon.h"
#include "desktop/shell.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace clipsnare {

bool showSavedNotice(controls::TrayIcon &icon, const QString &path)
{
    // Returning false before the icon is touched lets DownloadWindow keep its window open and show
    // the saved path in its own status bar.
    if (!controls::TrayIcon::available())
        return false;
    const QFileInfo file(path);
    if (!icon.isCreated())
        icon.create("Saved " + file.fileName());
    else
        icon.setTooltip("Saved " + file.fileName());
    const QString folder = QUrl::fromLocalFile(file.absolutePath()).toString();
    QObject::connect(&icon, &controls::TrayIcon::balloonClicked, &icon,
                     [folder] { desktop::Shell::openOrTell(nullptr, folder); });
    icon.showBalloon({"Download Complete", "Saved " + file.fileName() + "\nin " + file.absolutePath(),
                      controls::TrayIcon::BalloonIcon::Information, savedNoticeShownMs});
    // Time for the icon to take its place, then for the balloon.
    QTimer::singleShot(controls::TrayIcon::kPlaceWaitMs + savedNoticeShownMs, &icon, &controls::TrayIcon::remove);
    return true;
}

} // namespace clipsnare
