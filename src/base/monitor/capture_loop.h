// The capture loop: reads frames, keeps those that hold a request, and hands
// their request text on; it also reads the server names of new encrypted
// connections and reports those of video hosts. It runs on a worker thread; the rules run on the
// thread that owns the windows, at the other end of requestText.
#pragma once

#include "capture/frame_source.h"
#include "capture/pktwell_loader.h"
#include "config/deployment_config.h"
#include "config/own_connections.h"
#include "monitor/request_batch.h"
#include "traffic/encrypted_hosts.h"
#include "traffic/hello_reader.h"
#include "traffic/http_flows.h"
#include "traffic/request_text.h"

#include "media/stream_tracker.h"

#include "tls/key_log.h"
#include "tls/key_log_file.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace monitor {

class CaptureLoop : public QObject {
    Q_OBJECT
public:
    // Leaves alone the connections `own` names.
    CaptureLoop(capture::Pktwell &library, const config::DeploymentConfig &config, const config::OwnConnections &own);

    // Reads this capture file instead of the adapter selected in the library.
    void setCaptureFile(const QString &path) { captureFile_ = path; }
    // Decrypts the TLS connections whose secrets this key log gives. Live,
    // the file is followed as it grows (and waited for while missing); for a
    // capture file it is read whole before the first frame. Secrets embedded
    // in a pcapng capture file are taken without it.
    void setKeyLog(const QString &path) { keyLogPath_ = path; }
    // Offers streams and media files recognised in responses, plain or
    // read inside TLS (one per stream), besides the rules' links. Any thread,
    // also while the loop runs.
    void setOfferStreams(bool on) { offerStreams_ = on; }

    // How the decryption went in the last run (valid after finished).
    traffic::HttpFlows::Counts tlsCounts() const { return tlsCounts_; }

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
    // A stream or media file, once (see setOfferStreams).
    void streamFound(const LinkOffer &offer);
    // Sent once the adapter is closed (pwEnd has returned). failed: the
    // capture could not be opened or read, or the adapter kept failing;
    // error: the library's text.
    void finished(bool failed, const QString &error);
    // The capture is open: what its frames start with, and how much of a
    // frame it keeps.
    void opened(int linkType, int snapLength);

private:
    // Decrypted requests and connections that stayed closed, on their way
    // into the batches and the notices.
    class DecryptedTraffic : public traffic::HttpFlows::Sink {
    public:
        explicit DecryptedTraffic(CaptureLoop &loop) : loop_(loop) {}
        void request(std::string_view text) override;
        void response(const http::Response &response, bool encrypted) override;
        void undecrypted(const std::string &serverName) override;

    private:
        CaptureLoop &loop_;
        std::string text_;
    };

    void queue(const std::string &text, Scheme scheme = Scheme::Http);
    // When the frame read now was taken (0: not known).
    std::int64_t frameTime() const;
    void flush();
    // Reads the key log and the capture file's own secrets; false (with
    // `why`) when the key log cannot be read.
    bool openKeyLog(QString &why);
    void lookAround();
    void lookAtKeyLog();
    void reportHello(const traffic::EncryptedHello &hello);

    capture::Pktwell &library_;
    const capture::FrameSource *source_ = nullptr; // while capture() runs
    const config::OwnConnections &own_;
    RequestBatchPool pool_{kBatches};
    RequestBatch *filling_ = nullptr;
    QElapsedTimer pendingSince_;
    traffic::OwnHost updateServer_;
    QString captureFile_;
    capture::CaptureStats stats_;
    traffic::HelloReader hellos_;
    traffic::EncryptedHostFilter encrypted_;
    std::atomic<bool> stopRequested_{false};
    QString keyLogPath_;
    std::unique_ptr<tls::KeyLog> keyLog_;
    std::unique_ptr<tls::KeyLogFile> keyLogFile_;
    DecryptedTraffic decrypted_{*this};
    std::unique_ptr<traffic::HttpFlows> flows_;
    traffic::HttpFlows::Counts tlsCounts_;
    QElapsedTimer lastKeyLogLook_;
    std::atomic<bool> offerStreams_{false};
    media::StreamTracker streams_;
};

} // namespace monitor

Q_DECLARE_METATYPE(monitor::LinkOffer)
