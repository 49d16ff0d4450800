#include "desktop/shell.h"

#include "desktop/message_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QWidget>

namespace desktop {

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
    if (starter())
        return starter()(path, arguments, error);
    auto failWith = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo program(path);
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

namespace {

// xdg-open runs the browser it finds in the foreground: it ends at once only
// when it found none (or the browser handed the address to one already
// running). So it runs in the background and is given a few seconds: ended
// with an error, its own words are the reason; still running, a program has
// the address. Its output goes to a file, not to a pipe that closes when this
// script ends (a browser writing there later would die of it).
constexpr const char *kOpenScript = R"(err=$(mktemp) || exit 0
xdg-open "$1" </dev/null >/dev/null 2>"$err" &
pid=$!
i=0
while kill -0 "$pid" 2>/dev/null && [ "$i" -lt 30 ]; do sleep 0.1; i=$((i+1)); done
if kill -0 "$pid" 2>/dev/null; then rm -f "$err"; exit 0; fi
wait "$pid"; rc=$?
head -c 2000 "$err" >&2; rm -f "$err"; exit "$rc")";

QString reasonOf(int exitCode, const QByteArray &said)
{
    const QStringList lines = QString::fromLocal8Bit(said).split('\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        return lines.last().trimmed();
    switch (exitCode) {
    case 2:
        return QStringLiteral("the file does not exist");
    case 3:
        return QStringLiteral("no program for it was found");
    case 127:
        return QStringLiteral("xdg-open is not installed");
    default:
        return QStringLiteral("the program for it failed (%1)").arg(exitCode);
    }
}

} // namespace

void open(const QString &address, const std::function<void(const QString &why)> &failed)
{
    if (handler()) {
        if (!handler()(address) && failed)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [failed] { failed(QStringLiteral("the desktop refused it")); },
                Qt::QueuedConnection);
        return;
    }
    auto *process = new QProcess(QCoreApplication::instance());
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int exitCode, QProcess::ExitStatus status) {
                         const QByteArray said = process->readAllStandardError();
                         process->deleteLater();
                         if ((status != QProcess::NormalExit || exitCode != 0) && failed)
                             failed(reasonOf(status == QProcess::NormalExit ? exitCode : -1, said));
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        if (failed)
            failed(process->errorString());
    });
    process->start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QLatin1String(kOpenScript), QStringLiteral("sh"), address});
}

void openOrTell(QWidget *owner, const QString &address)
{
    // The answer comes later: the window that asked may be gone by then, and
    // the box then stands on its own.
    QPointer<QWidget> box = owner;
    open(address, [box, address](const QString &why) {
        MessageBox::show(box, {"No program could open " + address + ":\n" + why, "Cannot Open",
                               MessageBox::Icon::Exclamation, MessageBox::Buttons::Ok});
    });
}

} // namespace Shell

} // namespace desktop
