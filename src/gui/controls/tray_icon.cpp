/*
 * Wraps a QSystemTrayIcon: the desktop's activation reasons become pairs of mouse message numbers,
 * and balloons are drawn as a BalloonTip beside the icon when the panel says where the icon
 * stands, or else are passed to the desktop's notifications. created_ gates the work: remove()
 * hides the icon and closes any balloon, and a balloon poll still running after that stops without
 * showing anything. lastBalloon_ keeps the latest request, so a poll that fires later shows
 * whatever was asked for last.
 */
#include "controls/tray_icon.h"

#include "controls/app_icon.h"
#include "controls/balloon_tip.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace controls {

TrayIcon::TrayIcon(QObject *parent) : QObject(parent), icon_(new QSystemTrayIcon(this))
{
    connect(icon_, &QSystemTrayIcon::messageClicked, this, &TrayIcon::balloonClicked);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit mouseMessage(kLeftButtonDown);
            emit mouseMessage(kLeftButtonUp);
            break;
        case QSystemTrayIcon::DoubleClick:
            emit mouseMessage(kLeftDoubleClick);
            break;
        case QSystemTrayIcon::Context:
            emit mouseMessage(kRightButtonDown);
            emit mouseMessage(kRightButtonUp);
            break;
        // Middle clicks and unknown reasons send nothing.
        default:
            break;
        }
    });
}

TrayIcon::~TrayIcon()
{
    // Hides the icon and closes a drawn balloon, so neither outlives the object.
    remove();
}

void TrayIcon::create(const QString &tooltip, const QIcon &icon)
{
    setTooltip(tooltip);
    // An icon without a picture cannot be found in the tray.
    icon_->setIcon(icon.isNull() ? applicationIcon() : icon);
    icon_->show();
    created_ = true;
}

void TrayIcon::remove()
{
    if (balloon_)
        balloon_->close();
    icon_->hide();
    created_ = false;
}

void TrayIcon::setTooltip(const QString &tooltip)
{
    tooltip_ = tooltip;
    icon_->setToolTip(tooltip);
}

void TrayIcon::setIcon(const QIcon &icon)
{
    icon_->setIcon(icon);
}

void TrayIcon::showBalloon(const Balloon &balloon)
{
    lastBalloon_ = balloon;
    // Without a created icon or a tray there is nothing to place a balloon beside, so the desktop
    // notification takes it at once.
    if (!created_ || !available())
        return showMessage(balloon);
    // A new icon takes a moment to get its place in the panel; its balloon
    // waits for it (a while at most).
    auto *poll = new QTimer(this);
    // Shared so that every copy of the lambda sees the one clock started here.
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    connect(poll, &QTimer::timeout, this, [this, poll, waited] {
        // Polls every 20 ms while the icon has no place yet, for at most kPlaceWaitMs: with 3000
        // ms that is about 150 ticks. A removed icon ends the wait at once.
        if (created_ && icon_->geometry().isEmpty() && waited->elapsed() < kPlaceWaitMs)
            return;
        poll->deleteLater();
        // The icon was removed while waiting: no balloon at all.
        if (!created_)
            return;
        const QRect place = icon_->geometry();
        // A panel that embeds the icon tells where it stands: the balloon is
        // drawn there. Otherwise the desktop's own notifications show it.
        if (place.isEmpty()) {
            showMessage(lastBalloon_);
            return;
        }
        // Only one drawn balloon at a time. The QPointer is null once an earlier balloon is gone,
        // and deleting null does nothing.
        delete balloon_;
        balloon_ = new BalloonTip(lastBalloon_.title, lastBalloon_.text, place, lastBalloon_.milliseconds);
        connect(balloon_, &BalloonTip::clicked, this, &TrayIcon::balloonClicked);
    });
    poll->start(20);
}

void TrayIcon::showMessage(const Balloon &balloon)
{
    // BalloonIcon::None gives no icon.
    const auto kind = balloon.icon == BalloonIcon::Information ? QSystemTrayIcon::Information
                      : balloon.icon == BalloonIcon::Warning   ? QSystemTrayIcon::Warning
                      : balloon.icon == BalloonIcon::Error     ? QSystemTrayIcon::Critical
                                                               : QSystemTrayIcon::NoIcon;
    icon_->showMessage(balloon.title, balloon.text, kind, balloon.milliseconds);
}

QRect TrayIcon::geometry() const
{
    return icon_->geometry();
}

namespace {
std::optional<bool> availableOverride;
} // namespace

bool TrayIcon::available()
{
    // A test's override wins; without one the desktop is asked on every call.
    return availableOverride.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void TrayIcon::setAvailableForTests(std::optional<bool> available)
{
    availableOverride = available;
}

void TrayIcon::popupMenu(QWidget *window, QMenu *menu)
{
    // A null window only pops up the menu.
    if (window) {
        window->raise();
        window->activateWindow();
    }
    // popup() returns at once; the menu's actions run later.
    menu->popup(QCursor::pos());
}

} // namespace controls
