/*
 * Walks every QLabel below the window, at any depth, and switches it to plain text.
 */
#include "controls/plain_text.h"

#include <QLabel>
#include <QWidget>

namespace controls {

void makeLabelsPlain(QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}

} // namespace controls
