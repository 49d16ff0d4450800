// Handing addresses and programs to the desktop, behind a seam tests answer.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

namespace Shell {

// Opens the address with the desktop's default handler (as a rule the web
// browser). False when the desktop refused.
bool open(const QString &address);

using OpenHandler = std::function<bool(const QString &address)>;
void setOpenHandler(OpenHandler handler); // empty: the real desktop again

// Starts a program without waiting for it. False, with the reason in
// `error`, when it could not be started.
bool startProgram(const QString &path, const QStringList &arguments, QString *error = nullptr);

using StartHandler = std::function<bool(const QString &path, const QStringList &arguments, QString *error)>;
void setStartHandler(StartHandler handler); // empty: really start programs again

} // namespace Shell

} // namespace platform
