#pragma once

#include <QIcon>

namespace controls {

// The programs' icon in every size a desktop asks for: window frames, the
// panel's task list, the notification area.
QIcon applicationIcon();

} // namespace controls
