/*
 * Wraps a QSystemTrayIcon owned by this object, forwarding balloon clicks and turning activations
 * into mouse-message numbers. create() shows the icon and remove(), also run by the destructor,
 * hides it, tracking the state in created_. The last balloon shown is kept for inspection. Whether
 * a tray exists can be forced for tests through a file-level override.
 */
#include "controls/tray_icon.h"

#include "controls/app_icon.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace controls {

TrayIcon::TrayIcon(QObject *parent) : QObject(parent), icon_(new QSystemTrayIcon(this))
{
    connect(icon_, &QSystemTrayIcon::messageClicked, this, &TrayIcon::balloonClicked);
    // A single click becomes a left down/up pair and a context request a right down/up pair. Other
    // reasons, such as a middle click, emit nothing.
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
        default:
            break;
        }
    });
}

TrayIcon::~TrayIcon()
{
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
    // Each balloon kind maps to Qt's own, and None or any other value shows no icon.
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
    // An override set by setAvailableForTests replaces the platform's answer, and nullopt clears
    // it.
    return availableOverride.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void TrayIcon::setAvailableForTests(std::optional<bool> available)
{
    availableOverride = available;
}

void TrayIcon::popupMenu(QWidget *window, QMenu *menu)
{
    // A null window is allowed: the menu still pops up at the cursor.
    if (window) {
        window->raise();
        window->activateWindow();
    }
    menu->popup(QCursor::pos());
}

} // namespace controls
