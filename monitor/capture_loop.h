// The capture loop: reads frames, keeps those that hold a request, and hands
// their request text on; it also reads the server names of new encrypted
// connections and reports those of video hosts. It runs on a worker thread; the rules run on the
// thread that owns the windows, at the other end of requestText.
#pragma once

#include "capture/frame_source.h"
#include "capture/pktwell_loader.h"
#include "config/deployment_config.h"
#include "monitor/request_batch.h"
#include "traffic/encrypted_hosts.h"
#include "traffic/hello_reader.h"
#include "traffic/request_text.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>

namespace monitor {

class CaptureLoop : public QObject {
    Q_OBJECT
public:
    CaptureLoop(capture::Pktwell &library, const config::DeploymentConfig &config);

    // Reads this capture file instead of the adapter selected in the library.
    void setCaptureFile(const QString &path) { captureFile_ = path; }

    // The loop goes on while this is true.
    std::atomic<bool> CaptureRunning{false};
    // True when no loop is active.
    std::atomic<bool> CaptureStopped{true};
    // The last run opened its capture (false: it failed to open).
    std::atomic<bool> captureOpened{false};

    // libpcap's counters as the live capture closed (valid after finished).
    capture::CaptureStats stats() const { return stats_; }
    // The encrypted connections of the last run (valid after finished).
    traffic::EncryptedCounts encryptedCounts() const { return encrypted_.counts(); }

    // Asks the loop to leave after the current frame; also before it has
    // started. Safe from any thread and from a signal handler.
    void stop()
    {
        stopRequested_ = true;
        CaptureRunning = false;
    }
    // Clears an earlier stop request before a new run.
    void rearm() { stopRequested_ = false; }

    // Batches of request texts that may wait for the rules at once; when all
    // are out the loop waits, so memory stays flat however fast frames
    // arrive.
    static constexpr std::size_t kBatches = 16;
    // The rules are done with this batch: it goes back to the pool. Any thread.
    void release(RequestBatch *batch) { pool_.give(batch); }

public slots:
    // Opens the capture (pwBegin with a 20 ms read timeout, or the capture
    // file), loops until stopped or until the file ends, then calls pwEnd.
    void capture();

signals:
    // Request texts in the order captured. They travel in batches: one
    // cross-thread hand-over per frame would cost more than the frame. The
    // receiver must release() each batch once the rules are done with it.
    void requestBatch(RequestBatch *batch);
    // A host of the video host patterns reached over TLS or QUIC, the first
    // time in this run for that host and protocol.
    void encryptedHost(const traffic::EncryptedHost &host);
    // Sent once the adapter is closed (pwEnd has returned). failed: the
    // capture could not be opened or read, or the adapter kept failing;
    // error: the library's text.
    void finished(bool failed, const QString &error);

private:
    void queue(const std::string &text);
    void flush();

    capture::Pktwell &library_;
    RequestBatchPool pool_{kBatches};
    RequestBatch *filling_ = nullptr;
    QElapsedTimer pendingSince_;
    traffic::OwnHost updateServer_;
    QString captureFile_;
    capture::CaptureStats stats_;
    traffic::HelloReader hellos_;
    traffic::EncryptedHostFilter encrypted_;
    std::atomic<bool> stopRequested_{false};
};

} // namespace monitor
