/*
 * Opens addresses with the desktop and starts programs without waiting for them. Each call first
 * defers to a handler installed with setOpenHandler or setStartHandler, and installing an empty
 * handler restores the real behaviour.
 */
#include "platform/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace platform {

namespace Shell {

namespace {

OpenHandler &handler()
{
    static OpenHandler h;
    return h;
}

StartHandler &starter()
{
    static StartHandler h;
    return h;
}

} // namespace

void setOpenHandler(OpenHandler h)
{
    handler() = std::move(h);
}

void setStartHandler(StartHandler h)
{
    starter() = std::move(h);
}

bool startProgram(const QString &path, const QStringList &arguments, QString *error)
{
    // An installed handler takes the whole call, including the existence and executable checks
    // below.
    if (starter())
        return starter()(path, arguments, error);
    auto failWith = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo program(path);
    // The checks run before starting so the error names the cause; for other failures the error is
    // startDetached's own text.
    if (!program.exists())
        return failWith(path + " does not exist");
    if (!program.isFile() || !program.isExecutable())
        return failWith(path + " is not an executable program");
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    if (!process.startDetached())
        return failWith(process.errorString());
    return true;
}

bool open(const QString &address)
{
    if (handler())
        return handler()(address);
    // TolerantMode lets an address with stray characters still parse.
    return QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

} // namespace Shell

} // namespace platform
