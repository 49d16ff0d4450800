// linkseek's listening on one adapter, on a worker thread so that the window
// stays responsive: it opens the selected adapter, reads frames until one
// looks like web traffic, the time is up, or it is asked to stop, and closes
// the adapter before it reports.
#pragma once

#include "decoding/frame_text.h"

#include <QObject>
#include <QString>

#include <atomic>

namespace capture {
class Pktwell;
}

namespace linkseek {

// True when the frame's text holds "GET", "HTTP" or "HTML" (in that case).
bool looksLikeWebTraffic(decoding::ByteView frame);

class AdapterListener : public QObject {
    Q_OBJECT
public:
    explicit AdapterListener(capture::Pktwell &library);

    // The loop goes on while this is true; clearing it from any thread ends
    // the listening within one read (20 ms).
    std::atomic<bool> KeepListening{false};
    // Set when the time for this adapter is up.
    std::atomic<bool> TimedOut{false};
    // True while no listening runs (also once it has closed the adapter).
    std::atomic<bool> ScanIdle{true};

public slots:
    // Listens on the adapter selected in the library.
    void listen();

signals:
    // The adapter is open: traffic made from now on is seen.
    void opened();
    // Milliseconds since the listening began, a few times a second.
    void listening(qint64 milliseconds);
    // The adapter is closed again. found: a frame looked like web traffic;
    // opened: the adapter could be opened at all (error: why not).
    void finished(bool found, bool opened, const QString &error);

private:
    capture::Pktwell &library_;
};

} // namespace linkseek
