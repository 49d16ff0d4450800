// For the checks that run on a real X desktop (scripts/with-desktop.sh): they
// skip on the offscreen platform, save what they saw, and measure it.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

namespace testsupport {

// True on a platform that shows windows (not offscreen).
bool onDesktop();

// The whole screen as the user sees it.
QImage grabScreen();

// Saves the screen as NAME.png in $CLIPSNARE_SCREENSHOT_DIR (default: the
// build folder's screenshots/) and returns the path.
QString saveScreenshot(const QImage &screen, const QString &name);

// The part of `area` (screen coordinates) whose pixels are neither near black
// nor near `background`: how much of a picture is really drawn.
double drawnShare(const QImage &screen, const QRect &area, const QColor &background);

// A widget's rectangle in screen coordinates.
QRect screenRect(const QWidget *widget);

} // namespace testsupport
