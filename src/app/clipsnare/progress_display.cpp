#include "clipsnare/progress_display.h"

namespace clipsnare {

ProgressDisplay progressDisplay(const downloads::DownloadStatus &status, downloads::DownloadState state,
                                qint64 contentLength, qint64 bytesReceived)
{
    switch (state) {
    case downloads::DownloadState::Failed:
        return {ProgressDisplay::Bar::Failed, 0, status.remaining};
    case downloads::DownloadState::Done:
        return {ProgressDisplay::Bar::Value, 100, status.remaining};
    default:
        break;
    }
    if (bytesReceived > 0 && contentLength <= 0)
        return {ProgressDisplay::Bar::Busy, 0, QStringLiteral("unknown")};
    // Before the body arrives the bar stays empty (a redirect sets the
    // client's progress to 100 while nothing of the file is there).
    const int value = bytesReceived > 0 ? static_cast<int>(status.progress) : 0;
    return {ProgressDisplay::Bar::Value, value, status.remaining};
}

} // namespace clipsnare
