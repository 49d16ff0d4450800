// reelview's texts, apart from its window: the file name in the strip, the
// player's movie address, and the command line as one text.
#pragma once

#include <QString>
#include <QStringList>

namespace reelview {

// "File : " + the part of the path after its last "\", ":" or "/" (this
// desktop's path separator).
QString fileCaption(const QString &path);

// The player movie beside the program, with the file to play:
// folder + "/player.swf?file=" + path, every "\" written "/".
QString movieAddress(const QString &programFolder, const QString &path);

// The command line as the program receives it: the arguments a shell split
// joined again with single spaces, so that an unquoted path with spaces is
// one path.
QString commandLineText(const QStringList &arguments);

} // namespace reelview
