// Tells the user where a finished download went: a balloon "Saved NAME" from
// the download window's own notification-area icon, which opens the file's
// folder when clicked and goes away by itself.
#pragma once

#include <QString>

namespace controls {
class TrayIcon;
}

namespace clipsnare {

// How long the balloon shows; the icon goes after it.
inline int savedNoticeShownMs = 10000;

// False when the desktop has no notification area (nothing was shown).
bool showSavedNotice(controls::TrayIcon &icon, const QString &path);

} // namespace clipsnare
