// For window tests: every message box is recorded and answered OK, and every
// address handed to the desktop is recorded instead of opened, from the
// fixture's construction to its destruction (after TearDown, so a window
// closed there still finds the seams answered).
#pragma once

#include "platform/message_box.h"
#include "platform/shell.h"

#include <QStringList>

#include <vector>

namespace testsupport {

class AnsweredSeams {
protected:
    AnsweredSeams()
    {
        platform::MessageBox::setAnswerer([this](const platform::MessageBox::Request &r) {
            boxes.push_back(r);
            return platform::MessageBox::Answer::Ok;
        });
        platform::Shell::setOpenHandler([this](const QString &address) {
            opened << address;
            return true;
        });
    }
    ~AnsweredSeams()
    {
        platform::MessageBox::setAnswerer({});
        platform::Shell::setOpenHandler({});
    }
    AnsweredSeams(const AnsweredSeams &) = delete;
    AnsweredSeams &operator=(const AnsweredSeams &) = delete;

    std::vector<platform::MessageBox::Request> boxes;
    QStringList opened;
};

} // namespace testsupport
