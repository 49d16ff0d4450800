// Labels show text from the network or from traffic: none may read it as
// markup.
#pragma once

#include <QLabel>
#include <QWidget>

#include <string>

namespace testsupport {

// The labels of the window that are not plain text, one per line: the text
// and what holds the label.
inline std::string labelsNotPlain(const QWidget &window)
{
    std::string found;
    for (const QLabel *label : window.findChildren<QLabel *>())
        if (label->textFormat() != Qt::PlainText)
            found += "\"" + label->text().toStdString() + "\" in " + label->parent()->metaObject()->className() + "\n";
    return found;
}

} // namespace testsupport
