// The downloader's size and progress texts, as pure functions.
#pragma once

#include "numbers/number_text.h"

#include <QString>

#include <optional>

namespace downloads {

// "1 B", "1.5 KB", "4.77 MB", ...: bytes in the largest unit up to GB, at most
// two decimals. No value for 0, negative sizes or 1024 GB and more.
std::optional<QString> FormatSize(qint64 bytes);

// A duration in seconds as "hh:nn:ss"; a day or more wraps around.
QString clockText(qint64 seconds);

// One refresh of the progress display. A value that cannot be formed (a
// division by zero, a size FormatSize refuses, a progress outside 0..100)
// is left empty: the window keeps what it showed before.
struct ProgressTexts {
    bool lengthKnown = false; // the loaded and percent texts shown, else the byte count alone
    QString bytesText; // the byte count alone: "<received> Bytes"
    std::optional<QString> loaded;
    std::optional<QString> speed;
    std::optional<QString> remaining;
    std::optional<QString> percent;
    std::optional<float> progress;
    std::optional<QString> tooltip;
};

// `before`: the bytes of `received` that an earlier connection brought (a
// resumed download); the speed counts only this connection's.
ProgressTexts computeProgress(qint64 received, qint64 contentLength, qint64 elapsedMs, qint64 before = 0);

} // namespace downloads
