// Handing addresses and programs to the desktop, behind a seam tests answer.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace desktop {

namespace Shell {

// Opens the address with the desktop's default handler (as a rule the web
// browser). When no program could open it, `failed` is called later, on this
// thread, with the reason; nothing is called when a program took it.
void open(const QString &address, const std::function<void(const QString &why)> &failed = {});

// open(), and a box over `owner` (when it is still there) saying it failed.
void openOrTell(QWidget *owner, const QString &address);

// Tests answer in place of the desktop: false is a refusal.
using OpenHandler = std::function<bool(const QString &address)>;
void setOpenHandler(OpenHandler handler); // empty: the real desktop again

// Starts a program without waiting for it. False, with the reason in
// `error`, when it could not be started.
bool startProgram(const QString &path, const QStringList &arguments, QString *error = nullptr);

using StartHandler = std::function<bool(const QString &path, const QStringList &arguments, QString *error)>;
void setStartHandler(StartHandler handler); // empty: really start programs again

} // namespace Shell

} // namespace desktop
