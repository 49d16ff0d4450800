#include "clipsnare/progress_display.h"

namespace clipsnare {

ProgressDisplay progressDisplay(const downloads::DownloadView &view, downloads::DownloadOutcome outcome, qint64 contentLength,
                                qint64 bytesReceived)
{
    switch (outcome) {
    case downloads::DownloadOutcome::Failed:
        return {ProgressDisplay::Bar::Failed, 0, view.remaining};
    case downloads::DownloadOutcome::Done:
        return {ProgressDisplay::Bar::Value, 100, view.remaining};
    case downloads::DownloadOutcome::Running:
        break;
    }
    if (bytesReceived > 0 && contentLength <= 0)
        return {ProgressDisplay::Bar::Busy, 0, QStringLiteral("unknown")};
    // Before the body arrives the bar stays empty (a redirect sets the
    // client's progress to 100 while nothing of the file is there).
    const int value = bytesReceived > 0 ? static_cast<int>(view.progress) : 0;
    return {ProgressDisplay::Bar::Value, value, view.remaining};
}

} // namespace clipsnare
