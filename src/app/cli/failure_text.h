// A failed download or stream save in the command line's own words
// ("HTTP 404 Not Found", "cannot connect to host:80: connection refused")
// and the exit status that names its cause. The download window keeps the
// design's texts; these are for a terminal.
#pragma once

#include "downloads/download_failure.h"
#include "streams/stream_saver.h"

#include <QString>

namespace cli {

struct FailureReport {
    int exitStatus;
    QString text;
};

FailureReport reportOf(const downloads::DownloadFailure &failure, const QString &where);
FailureReport reportOf(const streams::StreamSaver &saver);

} // namespace cli
