// For window tests: every message box is recorded and answered OK, and every
// address handed to the desktop is recorded instead of opened, from the
// fixture's construction to its destruction (after TearDown, so a window
// closed there still finds the seams answered).
#pragma once

#include "desktop/message_box.h"
#include "desktop/shell.h"

#include <QStringList>

#include <vector>

namespace testsupport {

class AnsweredSeams {
protected:
    AnsweredSeams()
    {
        desktop::MessageBox::setAnswerer([this](const desktop::MessageBox::Request &r) {
            boxes.push_back(r);
            return desktop::MessageBox::Answer::Ok;
        });
        desktop::Shell::setOpenHandler([this](const QString &address) {
            opened << address;
            return true;
        });
    }
    ~AnsweredSeams()
    {
        desktop::MessageBox::setAnswerer({});
        desktop::Shell::setOpenHandler({});
    }
    AnsweredSeams(const AnsweredSeams &) = delete;
    AnsweredSeams &operator=(const AnsweredSeams &) = delete;

    std::vector<desktop::MessageBox::Request> boxes;
    QStringList opened;
};

} // namespace testsupport
