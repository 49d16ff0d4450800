/*
 * Converts between twips and pixels through the primary screen's horizontal logical DPI, rounding
 * to the nearest whole number; at 120 DPI, 1440 twips are 120 pixels.
 */
#include "desktop/twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace desktop {

namespace {
double logicalDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // No screen at all: 96 DPI.
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}
} // namespace

int twipsToPixels(int twips)
{
    return static_cast<int>(std::lround(twips * logicalDpi() / 1440.0));
}

int pixelsToTwips(int pixels)
{
    return static_cast<int>(std::lround(pixels * 1440.0 / logicalDpi()));
}

} // namespace desktop
