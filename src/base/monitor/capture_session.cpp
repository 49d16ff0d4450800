/*
 * Wires one monitoring run across two threads. The capture loop is moved to a worker thread, and
 * that thread's start signal runs its capture slot. Its batches, stream offers, host notices and
 * end come back as queued signals to the thread that owns this session. Each batch goes through
 * the link monitor and then straight back to the loop's pool, while stream offers are gated here
 * by the stored switches. A run ends when the loop reports finished, and the worker is then joined
 * so start can run again.
 */
#include "monitor/capture_session.h"

#include "capture/default_adapter.h"
#include "capture/pktwell_loader.h"
#include "config/setting_keys.h"
#include "rules/site_patterns.h"

#include <algorithm>

namespace monitor {

CaptureSession::CaptureSession(capture::Pktwell &library, const config::DeploymentConfig &config,
                               FoundLinkRegistry &registry, const config::OwnConnections &own, QObject *parent)
    : QObject(parent), library_(library), rules_(rules::sitePatternsFrom(config)),
      monitor_(rules_, switches_, registry), registry_(registry), loop_(library, config, own)
{
    // This must come before the connections: with the loop living on the worker, its signals reach
    // this object queued on the owner thread, and the started connection runs capture() on the
    // worker.
    loop_.moveToThread(&worker_);
    connect(&loop_, &CaptureLoop::requestBatch, this, &CaptureSession::onRequestBatch);
    connect(&worker_, &QThread::started, &loop_, &CaptureLoop::capture);
    connect(&loop_, &CaptureLoop::encryptedHost, this, &CaptureSession::encryptedHostSeen);
    connect(&loop_, &CaptureLoop::streamFound, this, [this](const LinkOffer &offer) {
        switches_.refresh();
        // Only HLS and DASH count as streams, and any other kind is gated by the media switch; a
        // switch that reads 0 drops the offer.
        const bool stream = offer.kind == "hls" || offer.kind == "dash";
        if ((stream ? switches_.streams() : switches_.media()) != 0) {
            if (offer.update)
                registry_.update(offer);
            else
                OfferFoundLink(registry_, offer);
        }
        emit textsProcessed();
    });
    connect(&loop_, &CaptureLoop::finished, this, &CaptureSession::onLoopFinished);
    connect(&loop_, &CaptureLoop::opened, this, &CaptureSession::opened);
}

CaptureSession::~CaptureSession()
{
    loop_.stop();
    worker_.quit();
    worker_.wait();
}

bool CaptureSession::selectAdapter(const AdapterChoice &choice, const std::vector<capture::Adapter> &adapters,
                                   QString *why)
{
    auto failWith = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    int index = choice.index;
    switch (choice.kind) {
    case AdapterChoice::Kind::StoredDefault:
        // An adapter the store does not name leaves the library's current one.
        library_.setCurrentAdapter(static_cast<int16_t>(std::clamp(capture::storedAdapter(adapters), -1, INT16_MAX)));
        return true;
    case AdapterChoice::Kind::Name: {
        const auto named = std::find_if(adapters.begin(), adapters.end(),
                                        [&](const capture::Adapter &a) { return a.name == choice.name; });
        if (named == adapters.end())
            return failWith("no adapter named " + choice.name);
        index = named->index;
        break;
    }
    case AdapterChoice::Kind::Index:
        break;
    }
    // An index, whether given directly or found by name, must fit int16_t, so -1 or 40000 fail
    // here before the library sees them.
    if (index < 0 || index > INT16_MAX)
        return failWith(QStringLiteral("no adapter with index %1").arg(index));
    if (library_.setCurrentAdapter(static_cast<int16_t>(index)) != 0)
        return failWith(QString::fromLocal8Bit(library_.errorDescription().c_str()));
    return true;
}

bool CaptureSession::start()
{
    // A run counts as going until the loop is marked stopped and the worker thread has also been
    // joined in onLoopFinished.
    if (!loop_.CaptureStopped || worker_.isRunning())
        return false;
    loop_.rearm();
    followSwitches();
    // This is cleared before the thread starts, so a second start() from this thread is refused at
    // once.
    loop_.CaptureStopped = false;
    worker_.start();
    return true;
}

void CaptureSession::onRequestBatch(RequestBatch *batch)
{
    monitor_.processRequestTexts(*batch);
    // Returning the batch lets the loop fill it again; with all kBatches out, the loop waits.
    loop_.release(batch);
    followSwitches();
    emit textsProcessed();
}

void CaptureSession::setSwitchOverrides(const StoredSwitches::Overrides &overrides)
{
    switches_.setOverrides(overrides);
    followSwitches();
}

void CaptureSession::followSwitches()
{
    switches_.refresh();
    loop_.setOfferStreams(switches_.streams() != 0 || switches_.media() != 0);
}

// The loop has returned from capture() by the time this runs on the owner
// thread, after every batch of request texts it sent before.
void CaptureSession::onLoopFinished(bool failed, const QString &error)
{
    // Joining here lets the next start() pass its isRunning check.
    worker_.quit();
    worker_.wait();
    emit stopped(failed, error);
}

} // namespace monitor
