// A name next to a taken one, as browsers and download tools choose it:
// "clip.mp4", then "clip (1).mp4", "clip (2).mp4", ...
#pragma once

#include <QString>

namespace downloads {

// The path with " (N)" before its extension (N > 0), or the path itself for 0.
QString numberedName(const QString &path, int number);
// The path when nothing of that name is there (not even a dangling link),
// else the first numbered one that is free; empty when a thousand are taken.
QString freeName(const QString &path);

} // namespace downloads
