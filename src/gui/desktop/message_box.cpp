/*
 * Shows a modal QMessageBox built from a Request. When a test's answerer is set, it answers every
 * box and nothing is shown. The request's icon maps onto Qt's standard icons, and the buttons are
 * either OK alone or Yes and No.
 */
#include "desktop/message_box.h"

#include <QMessageBox>

namespace desktop {

namespace MessageBox {

namespace {
Answerer &answerer()
{
    static Answerer a;
    return a;
}
} // namespace

void setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

Answer show(QWidget *owner, const Request &request)
{
    if (answerer())
        return answerer()(request);
    QMessageBox box(owner);
    box.setWindowTitle(request.title);
    // Box texts carry adapter names, server reasons and links: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.text);
    switch (request.icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::None:
        break;
    }
    if (request.buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Any close other than Yes, such as Escape, counts as No.
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
}

} // namespace MessageBox

} // namespace desktop
