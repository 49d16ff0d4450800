#include "support/desktop_programs.h"

#include "support/wait.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

namespace testsupport {

RunningProgram::RunningProgram(const QString &program, const QStringList &arguments)
    : process_(std::make_unique<QProcess>())
{
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(program, arguments);
    process_->waitForStarted(10000);
}

RunningProgram::~RunningProgram()
{
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

std::optional<int> RunningProgram::waitForExit(int milliseconds)
{
    if (!waitUntil([&] { return process_->state() == QProcess::NotRunning; }, milliseconds))
        return std::nullopt;
    return process_->exitStatus() == QProcess::NormalExit ? std::optional<int>(process_->exitCode()) : std::nullopt;
}

std::optional<QString> xdotool(const QStringList &arguments, int timeoutMs)
{
    QProcess tool;
    tool.start("xdotool", arguments);
    if (!tool.waitForFinished(timeoutMs) || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

namespace {

QStringList searchFor(const QString &title, qint64 pid)
{
    const QString exact = "^" + QRegularExpression::escape(title) + "$";
    // Both conditions: xdotool takes either by default.
    if (pid > 0)
        return {"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", exact};
    return {"search", "--onlyvisible", "--name", exact};
}

} // namespace

bool windowShows(const QString &title, qint64 pid)
{
    const std::optional<QString> found = xdotool(searchFor(title, pid));
    return found && !found->isEmpty();
}

std::optional<QString> visibleWindow(const QString &title, int timeoutMs, qint64 pid)
{
    QElapsedTimer clock;
    clock.start();
    const QStringList arguments = searchFor(title, pid);
    // A window is taken once it has stayed a moment: a program that changes
    // its window's flags right after showing it gets a new X window, and the
    // first one is gone.
    QString candidate;
    do {
        const std::optional<QString> found = xdotool(arguments);
        const QString first = found ? found->section('\n', 0, 0) : QString();
        if (!first.isEmpty() && first == candidate)
            return first;
        candidate = first;
        waitUntil([] { return false; }, 200);
    } while (clock.elapsed() < timeoutMs);
    // One last look: a short wait still sees a window that is already there.
    return windowShows(title, pid) ? xdotool(arguments).value_or(QString()).section('\n', 0, 0)
                                   : std::optional<QString>();
}

QRect windowGeometry(const QString &window)
{
    // xwininfo, not xdotool: under a reparenting window manager xdotool adds
    // the frame's offset to the position once more.
    QProcess info;
    info.start("xwininfo", {"-id", window});
    if (!info.waitForFinished(10000) || info.exitCode() != 0)
        return {};
    QRect r;
    for (const QString &line : QString::fromLocal8Bit(info.readAllStandardOutput()).split('\n')) {
        const QString key = line.section(':', 0, 0).trimmed(), value = line.section(':', 1).trimmed();
        if (key == "Absolute upper-left X")
            r.moveLeft(value.toInt());
        else if (key == "Absolute upper-left Y")
            r.moveTop(value.toInt());
        else if (key == "Width")
            r.setWidth(value.toInt());
        else if (key == "Height")
            r.setHeight(value.toInt());
    }
    return r;
}

void closeByWindowManager(const QString &window)
{
    // The keys go to the active window: press them again should the window
    // not have been active yet, until it goes.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!xdotool({"windowactivate", "--sync", window}, 3000))
            return; // gone already
        xdotool({"key", "--clearmodifiers", "alt+F4"});
        if (waitUntil(
                [&] {
                    return !xdotool({"search", "--onlyvisible", "--name", "."})
                                .value_or("")
                                .split('\n')
                                .contains(window);
                },
                2000))
            return;
    }
}

void clickAt(const QPoint &point, int button)
{
    xdotool({"mousemove", "--sync", QString::number(point.x()), QString::number(point.y())});
    xdotool({"click", QString::number(button)});
}

} // namespace testsupport
