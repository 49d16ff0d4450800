// What the download window's progress bar and remaining time say, from the
// transfer's state: a bar that is full after a failure, or empty while data
// arrives, would tell the user the wrong thing.
#pragma once

#include "downloads/download_client.h"

namespace clipsnare {

struct ProgressDisplay {
    enum class Bar { Value, Busy, Failed };
    Bar bar = Bar::Value;
    int value = 0; // 0..100, for Bar::Value
    QString remaining; // the time-left text
    bool operator==(const ProgressDisplay &) const = default;
};

ProgressDisplay progressDisplay(const downloads::DownloadStatus &status, downloads::DownloadState state,
                                qint64 contentLength, qint64 bytesReceived);

} // namespace clipsnare
