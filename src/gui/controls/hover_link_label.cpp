#include "controls/hover_link_label.h"

#include <QEvent>
#include <QMouseEvent>

namespace controls {

HoverLinkLabel::HoverLinkLabel(const QString &caption, QWidget *parent)
    : QLabel(parent), normal_(caption), hover_(caption)
{
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    showState();
}

void HoverLinkLabel::setNormalCaption(const QString &caption)
{
    normal_ = caption;
    showState();
}

void HoverLinkLabel::setMouseOverCaption(const QString &caption)
{
    hover_ = caption;
    showState();
}

void HoverLinkLabel::enterEvent(QEnterEvent *event)
{
    hovered_ = true;
    showState();
    QLabel::enterEvent(event);
}

void HoverLinkLabel::leaveEvent(QEvent *event)
{
    hovered_ = false;
    showState();
    QLabel::leaveEvent(event);
}

void HoverLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// The link colour follows the desktop's palette, light or dark.
void HoverLinkLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        showState();
}

void HoverLinkLabel::showState()
{
    setText(hovered_ ? hover_ : normal_);
    QFont f = font();
    f.setUnderline(hovered_);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Link));
    if (p != palette())
        setPalette(p);
}

} // namespace controls
