// A tray icon's balloon, drawn by the program beside its icon: Qt's own, on
// a panel that embeds icons (XEmbed), is placed from a wrong position and
// points at a corner of the screen. Title, text, an information mark, a close
// box; a click on it counts as a click on the balloon; it goes by itself.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace controls {

class BalloonTip : public QWidget {
    Q_OBJECT
public:
    // Shows itself beside `icon` (screen coordinates), within that screen.
    BalloonTip(const QString &title, const QString &text, const QRect &icon, int milliseconds);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace controls
