// clipsnare's start-up routine, before any window: the first start ever
// (run the adapter detection), a start of the media library alone, or the
// normal start.
#pragma once

#include <QString>
#include <QStringList>

namespace clipsnare {

enum class StartKind { FirstStart, MediaLibraryOnly, Normal };

// From the command line (without the program's name) and the stored
// "FirstOpen". Only the exact command line "-mlstart" starts the media
// library alone; a "FirstOpen" that is not a Boolean counts as false (a start
// has written it before).
StartKind startKind(const QStringList &arguments);

enum class StartNext { End, MainWindow, MediaLibrary };

// Runs the start-up routine: its message, the start of linkseek from the
// program folder, the settings it writes. Tells what comes next. When
// linkseek cannot be started the user is told why and gets the main window,
// so that nothing is left without a window; "FirstOpen" then stays unwritten.
StartNext runStartUp(const QStringList &arguments, const QString &programFolder);

// The text of the current date and time as the store keeps it.
QString nowText();

} // namespace clipsnare
