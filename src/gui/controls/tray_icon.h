// A notification-area icon with tooltip, balloon and popup menu, showing the
// application's icon unless told otherwise. Mouse notifications carry the
// desktop's message numbers: 513 left button down, 514 left up, 515 left
// double click, 516 right down, 517 right up, 518 right double click. The
// desktop reports clicks, not presses: a left click gives 513 then 514, a
// right click 516 then 517, a double click 515 (after its first click); 518
// never comes.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace controls {

class BalloonTip;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int kLeftButtonDown = 513;
    static constexpr int kLeftButtonUp = 514;
    static constexpr int kLeftDoubleClick = 515;
    static constexpr int kRightButtonDown = 516;
    static constexpr int kRightButtonUp = 517;
    static constexpr int kRightDoubleClick = 518;

    enum class BalloonIcon { None = 0, Information = 1, Warning = 2, Error = 3 };
    struct Balloon {
        QString title;
        QString text;
        BalloonIcon icon = BalloonIcon::None;
        int milliseconds = 0;
    };

    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    // A null icon gives the application's icon.
    void create(const QString &tooltip, const QIcon &icon = {});
    void remove();
    bool isCreated() const { return created_; }

    void setTooltip(const QString &tooltip);
    QString tooltip() const { return tooltip_; }
    void setIcon(const QIcon &icon);

    void showBalloon(const Balloon &balloon);
    // True when the desktop has a notification area to show the icon in.
    static bool available();
    // Tests decide it (empty: ask the desktop again).
    static void setAvailableForTests(std::optional<bool> available);
    // Where the icon stands on the screen (empty when it is not shown).
    QRect geometry() const;
    // The last balloon shown, for whoever needs to know what the user saw.
    const Balloon &lastBalloon() const { return lastBalloon_; }

    // How long a balloon waits for a new icon to get its place.
    static constexpr int kPlaceWaitMs = 3000;

    // Brings the window to the front, then pops the menu up at the cursor.
    void popupMenu(QWidget *window, QMenu *menu);

signals:
    void mouseMessage(int message);
    // The user clicked the balloon.
    void balloonClicked();

private:
    void showMessage(const Balloon &balloon);

    QSystemTrayIcon *icon_ = nullptr;
    QPointer<BalloonTip> balloon_;
    bool created_ = false;
    QString tooltip_;
    Balloon lastBalloon_;
};

} // namespace controls
