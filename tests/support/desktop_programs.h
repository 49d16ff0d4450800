// For the checks that drive the real programs on the test desktop as a user
// would: start one, find its windows, click and type with xdotool, close it
// through the window manager.
#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace testsupport {

// A program of the build, started now with the test's own environment (its
// private settings folder among it); killed on destruction if it still runs.
class RunningProgram {
public:
    RunningProgram(const QString &program, const QStringList &arguments = {});
    ~RunningProgram();
    QProcess &process() { return *process_; }
    // Waits for the program to end on its own; its exit code, none on timeout.
    std::optional<int> waitForExit(int milliseconds);

private:
    std::unique_ptr<QProcess> process_;
};

// Runs xdotool with these arguments; its standard output, trimmed (none when
// it fails).
std::optional<QString> xdotool(const QStringList &arguments, int timeoutMs = 10000);

// The X window id of a visible window whose title is exactly `title` (of the
// given process when its pid is given), once it shows within the time.
std::optional<QString> visibleWindow(const QString &title, int timeoutMs, qint64 pid = 0);
// Whether such a window shows now.
bool windowShows(const QString &title, qint64 pid);
// Its frame-less geometry on the screen.
QRect windowGeometry(const QString &window);
// Activates it and presses Alt+F4: the window manager asks it to close. For
// windows that close without a question: the keys are pressed again (up to
// three times) while the window stays.
void closeByWindowManager(const QString &window);
// A click with the real pointer at a point of the screen.
void clickAt(const QPoint &point, int button = 1);

} // namespace testsupport
