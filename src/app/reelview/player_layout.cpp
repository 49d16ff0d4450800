/*
 * Turns the window's size into where each part of the player window goes, with no widgets touched:
 * the caller passes sizes and gets back the window size to use, the player's rectangle, the
 * settings panel's top-left corner and the file label's left edge. A separate test decides whether
 * a window's placement, in twips, is worth storing.
 */
#include "reelview/player_layout.h"

#include "desktop/twips.h"

namespace reelview {

PlayerLayout playerLayout(QSize window, int stripHeight, QSize panel, bool panelShown, int fileLabelWidth)
{
    PlayerLayout layout;
    // Only while the panel shows can the window grow here; it is never made smaller.
    if (panelShown) {
        if (window.width() < desktop::twipsToPixels(4980))
            window.setWidth(desktop::twipsToPixels(4980));
        if (window.height() < desktop::twipsToPixels(5370))
            window.setHeight(desktop::twipsToPixels(5470));
    }
    layout.window = window;
    // The window's inside: no frame to allow for, the player fills it below
    // the strip.
    layout.player = QRect(0, stripHeight, window.width(), std::max(0, window.height() - stripHeight));
    // Centred by halves: an 800 by 600 window with a 300 by 300 panel puts the panel at (250,
    // 150).
    layout.panel = QPoint(window.width() / 2 - panel.width() / 2, window.height() / 2 - panel.height() / 2);
    // 100 twips of margin on the right. In a narrow window this can fall below zero; the caller
    // stops the label from reaching the state text.
    layout.fileLabelLeft = window.width() - fileLabelWidth - desktop::twipsToPixels(100);
    return layout;
}

QSize settingsPanelMinimum()
{
    return {desktop::twipsToPixels(4980), desktop::twipsToPixels(5370)};
}

bool placementWorthKeeping(int topTwips, int widthTwips, int heightTwips, bool minimised)
{
    // Example: a window at top 0 twips fails the test even at full size, and so does any window
    // 500 twips wide or narrower.
    return !minimised && topTwips > 0 && widthTwips > 500 && heightTwips > 500;
}

} // namespace reelview
