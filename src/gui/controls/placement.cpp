#include "controls/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace controls {

namespace {

constexpr int kGap = 8;

int clampInto(int start, int length, int workStart, int workLength)
{
    return std::clamp(start, workStart, std::max(workStart, workStart + workLength - length));
}

} // namespace

QPoint besidePlace(const QRect &anchor, const QSize &size, const QRect &work)
{
    QRect placed(QPoint(0, 0), size);
    const int roomRight = work.right() - anchor.right() - kGap;
    const int roomLeft = anchor.left() - work.left() - kGap;
    // The right when it fits there, else the left when it fits there, else
    // the roomier side: pushed into the screen, it covers the anchor least.
    if (roomRight >= size.width() || (roomLeft < size.width() && roomRight >= roomLeft))
        placed.moveLeft(anchor.right() + 1 + kGap);
    else
        placed.moveRight(anchor.left() - 1 - kGap);
    placed.moveTop(anchor.top());
    return {clampInto(placed.left(), size.width(), work.left(), work.width()),
            clampInto(placed.top(), size.height(), work.top(), work.height())};
}

void placeBeside(QWidget *window, const QWidget *anchor)
{
    const bool besideAnchor = anchor && anchor->isVisible() && !anchor->isMinimized();
    QScreen *screen = besideAnchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen->availableGeometry();
    // A window not yet shown has no frame: take the anchor's.
    const QMargins frame = besideAnchor ? QMargins(anchor->geometry().left() - anchor->frameGeometry().left(),
                                                   anchor->geometry().top() - anchor->frameGeometry().top(),
                                                   anchor->frameGeometry().right() - anchor->geometry().right(),
                                                   anchor->frameGeometry().bottom() - anchor->geometry().bottom())
                                        : QMargins();
    const QSize size = window->size().grownBy(frame);
    if (besideAnchor) {
        window->move(besidePlace(anchor->frameGeometry(), size, work));
    } else {
        QRect centred(QPoint(0, 0), size);
        centred.moveCenter(work.center());
        window->move(centred.topLeft());
    }
}

} // namespace controls
