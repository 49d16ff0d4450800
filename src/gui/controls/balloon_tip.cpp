#include "controls/balloon_tip.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace controls {

BalloonTip::BalloonTip(const QString &title, const QString &text, const QRect &icon, int milliseconds)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("trayBalloon");
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *mark = new QLabel;
    mark->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    auto *heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto *close = new QToolButton;
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setAutoRaise(true);
    close->setToolTip("Close");
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    auto *body = new QLabel(text);
    body->setTextFormat(Qt::PlainText); // names of hosts and files: never markup
    // Long texts wrap at a reading width; short ones keep their own.
    int longest = 0;
    for (const QString &line : text.split('\n'))
        longest = std::max(longest, body->fontMetrics().horizontalAdvance(line));
    body->setWordWrap(true);
    body->setFixedWidth(std::min(longest + 2, body->fontMetrics().averageCharWidth() * 56));
    auto *top = new QHBoxLayout;
    top->addWidget(mark);
    top->addWidget(heading, 1);
    top->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->addLayout(top);
    layout->addWidget(body);
    adjustSize();

    // Above an icon in the lower half of the screen, below one in the upper
    // half, its right edge at the icon's, never off the screen.
    const QScreen *screen = QGuiApplication::screenAt(icon.center());
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    QPoint at(icon.right() - width() + 1,
              icon.center().y() > area.center().y() ? icon.top() - height() - 4 : icon.bottom() + 4);
    at.setX(std::clamp(at.x(), area.left(), area.right() - width() + 1));
    at.setY(std::clamp(at.y(), area.top(), area.bottom() - height() + 1));
    move(at);
    show();
    if (milliseconds > 0)
        QTimer::singleShot(milliseconds, this, &QWidget::close);
}

void BalloonTip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        emit clicked();
        close();
    }
}

void BalloonTip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::ToolTipText));
    p.setBrush(palette().color(QPalette::ToolTipBase));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace controls
