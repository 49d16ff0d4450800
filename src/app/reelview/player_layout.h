// reelview's resize rules and the test its stored placement must pass, as
// arithmetic on sizes.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace reelview {

struct PlayerLayout {
    QSize window; // the window's size after the rules (it may grow)
    QRect player; // below the top strip, to the window's edges
    QPoint panel; // the settings panel, centred
    int fileLabelLeft; // the file name, at the strip's right end
};

// The window's inside size, the top strip's height, the settings panel's
// size and whether it shows, the file label's width. While the panel shows,
// a window narrower than 4980 twips is widened to that, and one lower than
// 5370 twips made 5470 high.
PlayerLayout playerLayout(QSize window, int stripHeight, QSize panel, bool panelShown, int fileLabelWidth);

// The smallest window while the settings panel shows.
QSize settingsPanelMinimum();

// The placement is kept only for a window that was on the screen: top below
// the screen's top edge, and both sizes above 500 twips (not minimised).
bool placementWorthKeeping(int topTwips, int widthTwips, int heightTwips, bool minimised);

} // namespace reelview
