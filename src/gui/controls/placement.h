// Where a window opens that belongs beside another: next to it, not in a
// corner where the window manager's own placement puts it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace controls {

// The top-left of a window of `size` (frame included) beside `anchor` (its
// frame) within `work`: to the right when it fits there, else to the left
// when it fits there, else on the roomier side; level with the anchor's top;
// moved into `work` as far as its size allows.
QPoint besidePlace(const QRect &anchor, const QSize &size, const QRect &work);

// Moves a window that is about to show beside `anchor` when that is on the
// screen, else to the centre of the screen.
void placeBeside(QWidget *window, const QWidget *anchor);

} // namespace controls
