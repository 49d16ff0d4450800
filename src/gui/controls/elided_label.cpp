#include "controls/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace controls {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString &text)
{
    QLabel::setText(text);
    updateToolTip();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()};
}

QFont ElidedLabel::fittedFont() const
{
    QFont fitted = font();
    const qreal size = fitted.pointSizeF();
    for (qreal scale = 1; size > 0 && scale >= smallestScale_ - 0.001; scale -= 0.05) {
        fitted.setPointSizeF(size * scale);
        if (QFontMetrics(fitted).horizontalAdvance(text()) <= contentsRect().width())
            break;
    }
    return fitted;
}

bool ElidedLabel::isElided() const
{
    return QFontMetrics(fittedFont()).horizontalAdvance(text()) > contentsRect().width();
}

QString ElidedLabel::shownText() const
{
    return QFontMetrics(fittedFont()).elidedText(text(), mode_, contentsRect().width());
}

void ElidedLabel::setSmallestScale(qreal scale)
{
    smallestScale_ = std::clamp(scale, 0.5, 1.0);
    update();
    updateToolTip();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    mode_ = mode;
    update();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(fittedFont());
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

bool ElidedLabel::event(QEvent *event)
{
    const bool handled = QLabel::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::Polish)
        updateToolTip();
    return handled;
}

void ElidedLabel::updateToolTip()
{
    setToolTip(isElided() ? text() : QString());
}

} // namespace controls
