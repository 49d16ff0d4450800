// One monitoring run, wired once for every front end: the capture loop on a
// worker thread, the link monitor on the thread that owns the found-link
// windows, and the stop. clipsnare, clipsnare-cli and the tests drive it;
// none of them wires threads itself.
#pragma once

#include "capture/adapter_list.h"
#include "config/deployment_config.h"
#include "monitor/capture_loop.h"
#include "monitor/found_link_registry.h"
#include "monitor/link_monitor.h"
#include "rules/site_rules.h"

#include <QObject>
#include <QString>
#include <QThread>

namespace capture {
class Pktwell;
}

namespace monitor {

// Which adapter a run captures on.
struct AdapterChoice {
    enum class Kind { StoredDefault, Index, Name };
    Kind kind = Kind::StoredDefault;
    int index = -1;
    QString name;

    static AdapterChoice storedDefault() { return {}; }
    static AdapterChoice byIndex(int index) { return {Kind::Index, index, {}}; }
    static AdapterChoice byName(const QString &name) { return {Kind::Name, -1, name}; }
};

class CaptureSession : public QObject {
    Q_OBJECT
public:
    // Its offers go to `registry`; the program's own connections, named in
    // `own`, are left alone.
    CaptureSession(capture::Pktwell &library, const config::DeploymentConfig &config, FoundLinkRegistry &registry,
                   const config::OwnConnections &own, QObject *parent = nullptr);
    // Stops a running capture and waits for it.
    ~CaptureSession() override;

    // Selects the adapter in the library, from the list listAdapters gave.
    // The stored default that names no adapter leaves the library's current
    // one, as the main window does; an index or a name that names none fails.
    bool selectAdapter(const AdapterChoice &choice, const std::vector<capture::Adapter> &adapters,
                       QString *why = nullptr);

    // Reads this capture file instead of the selected adapter.
    void setCaptureFile(const QString &path) { loop_.setCaptureFile(path); }
    // Decrypts TLS with the secrets of this key log (see CaptureLoop::setKeyLog).
    void setKeyLog(const QString &path) { loop_.setKeyLog(path); }
    // Streams and media files recognised in responses (one offer per stream)
    // are offered besides the rules' links while the stored switches "Monitor
    // HLS/DASH" or "Monitor MP4/WebM/M4A" are on; they are read at start, with
    // each batch of requests, and here, after the switches changed.
    void followSwitches();
    // Sets the switches over the store (see StoredSwitches::Overrides).
    void setSwitchOverrides(const StoredSwitches::Overrides &overrides);

    // Opens the capture and runs the loop on the worker thread. False when a
    // run is already going (it keeps the adapter it opened).
    bool start();

    // Asks the loop to leave after its current frame. Safe from any thread
    // and from a signal handler.
    void stop() { loop_.stop(); }

    // True while no loop is active: before start, and once the loop has
    // closed the adapter.
    bool isStopped() const { return loop_.CaptureStopped; }
    bool isCapturing() const { return loop_.CaptureRunning; }
    // The last run got its capture open (a failure to open gives false).
    bool wasOpened() const { return loop_.captureOpened; }

    // libpcap's counters as the live capture closed.
    capture::CaptureStats stats() const { return loop_.stats(); }
    // TLS and QUIC connections seen in the last run, and how many matched.
    traffic::EncryptedCounts encryptedCounts() const { return loop_.encryptedCounts(); }
    // How the decryption of TLS went in the last run.
    traffic::HttpFlows::Counts tlsCounts() const { return loop_.tlsCounts(); }

signals:
    // A batch of request texts has been through the rules (a printer may
    // flush its output now).
    void textsProcessed();
    // A video host reached over an encrypted connection, whose links cannot
    // be caught: once per host and protocol in a run.
    void encryptedHostSeen(const traffic::EncryptedHost &host);
    // The loop has left and the adapter is closed (pwEnd has returned); every
    // request text it read has been through the rules. failed: the capture
    // could not be opened or read, or the adapter failed; error: the library's
    // text.
    void stopped(bool failed, const QString &error);
    // The capture is open: what its frames start with (libpcap's link-layer
    // type) and the most bytes of a frame it keeps.
    void opened(int linkType, int snapLength);

private:
    void onRequestBatch(RequestBatch *batch);
    void onLoopFinished(bool failed, const QString &error);

    capture::Pktwell &library_;
    rules::RuleTable rules_;
    StoredSwitches switches_;
    LinkMonitor monitor_;
    FoundLinkRegistry &registry_;
    CaptureLoop loop_;
    QThread worker_;
};

} // namespace monitor
