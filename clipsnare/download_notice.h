// Tells the user where a finished download went: a balloon "Saved NAME" from
// a notification-area icon of its own, which opens the file's folder when
// clicked and goes away by itself.
#pragma once

#include <QString>

namespace clipsnare {

// False when the desktop has no notification area (nothing was shown).
bool showSavedNotice(const QString &path);

} // namespace clipsnare
