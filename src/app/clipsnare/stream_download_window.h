// "Saving Stream": asks where an HLS or DASH stream goes (the Save dialog,
// an MP4 named after the stream), then shows its saving: segments and bytes
// on a bar, Cancel, and at the end where the file is or why there is none.
#pragma once

#include "monitor/link_offer.h"
#include "streams/stream_saver.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace controls {
class Button;
}

namespace clipsnare {

class StreamDownloadWindow : public QWidget {
    Q_OBJECT
public:
    explicit StreamDownloadWindow(config::OwnConnections &own);

    // Asks for the file, then saves; false (and the window closes) when the
    // user cancels the dialog.
    bool start(const monitor::LinkOffer &offer);

    const streams::StreamSaver &saver() const { return saver_; }

private:
    void progressed(int done, int total, qint64 bytes);
    void ended(bool saved);

    QLabel *nameText_;
    QLabel *statusText_;
    QProgressBar *progressBar_;
    controls::Button *cancelButton_;
    controls::Button *openFolderButton_;

    streams::StreamSaver saver_;
};

} // namespace clipsnare
