#include "monitor/capture_loop.h"

#include "config/own_connections.h"
#include "config/own_traffic.h"
#include "decoding/quic_initial.h"
#include "tls/pcapng_secrets.h"
#include "traffic/request_text.h"

namespace monitor {

namespace {
constexpr std::size_t kBatchSize = 256;
constexpr std::size_t kBatchBytes = 256 * 1024;
constexpr qint64 kBatchMs = 5;
// How often a live capture looks for new lines in the key log.
constexpr qint64 kKeyLogLookMs = 100;
} // namespace

CaptureLoop::CaptureLoop(capture::Pktwell &library, const config::DeploymentConfig &config,
                         const config::OwnConnections &own)
    : library_(library), own_(own), updateServer_(traffic::OwnHost::from(config.updateHost.toStdString())),
      encrypted_(config)
{
}

void CaptureLoop::capture()
{
    CaptureStopped = false;
    captureOpened = false;
    capture::FrameSource source(library_);
    QString why;
    if (!source.open(captureFile_, &why)) {
        CaptureStopped = true;
        emit finished(true, why);
        return;
    }

    if (!openKeyLog(why)) {
        source.close();
        CaptureStopped = true;
        emit finished(true, why);
        return;
    }

    captureOpened = true;
    source_ = &source;
    emit opened(source.linkType(), source.snapLength());
    hellos_.clear();
    encrypted_.reset();
    traffic::EncryptedHello hello;
    std::string text;
    unsigned framesSinceCheck = 0;
    unsigned framesSinceKeyLog = 0; // the key log and the flows' clocks are looked at every so many frames
    bool ended = false;
    CaptureRunning = !stopRequested_;
    while (CaptureRunning && !ended) {
        switch (source.next()) {
        case capture::FrameSource::Read::Frame: {
            // A bad frame costs that frame only: the text operations never throw.
            // One decoding of the frame, read by every reader.
            const decoding::ByteView bytes = source.frame();
            const std::optional<decoding::TransportFrame> view = decoding::transportFrameOf(bytes, source.linkType());
            if (traffic::requestTextOf(bytes, view, updateServer_, text))
                queue(text);
            else if (filling_ && ++framesSinceCheck % 64 == 0 && pendingSince_.elapsed() >= kBatchMs)
                flush();
            // The program's own connections (its downloads, its player) are
            // neither offers nor notices, whether or not a header marks them.
            // Asked only of frames a reader would act on.
            const auto own = [this, &view] {
                return view->transport == decoding::Transport::Tcp
                       && (own_.hasPort(view->sourcePort) || own_.hasPort(view->destinationPort));
            };
            if (flows_ && view) {
                flows_->read(*view);
                if (++framesSinceKeyLog % 256 == 0)
                    lookAround();
            }
            if (view && hellos_.read(*view, hello) && !own() && !own_.hasHost(hello.hello.serverName)) {
                encrypted_.count(hello);
                // With a key log, a TLS host is told only when its
                // connection could not be decrypted.
                const bool held = flows_ && hello.protocol == traffic::EncryptedProtocol::Tls
                                  && flows_->attach(view->flow(), hello.hello.serverName);
                if (!held)
                    reportHello(hello);
            }
            break;
        }
        case capture::FrameSource::Read::Nothing:
            flush();
            if (flows_)
                lookAround();
            break;
        case capture::FrameSource::Read::End:
        case capture::FrameSource::Read::Failed:
            ended = true;
            break;
        }
    }
    if (flows_) {
        flows_->finish();
        tlsCounts_ = flows_->counts();
        flows_.reset();
    }
    keyLog_.reset();
    keyLogFile_.reset();
    flush();
    source_ = nullptr;
    source.close();
    stats_ = source.stats();
    hellos_.clear();
    decoding::releaseQuicThreadState();
    // Only now: whoever waits for the stop may terminate the library next.
    CaptureStopped = true;
    emit finished(!source.error().isEmpty(), source.error());
}

bool CaptureLoop::openKeyLog(QString &why)
{
    tlsCounts_ = {};
    flows_.reset();
    keyLogFile_.reset();
    keyLog_ = std::make_unique<tls::KeyLog>();
    bool secrets = false;
    if (!captureFile_.isEmpty()) {
        const tls::EmbeddedSecrets embedded = tls::readPcapngSecrets(captureFile_.toStdString(), *keyLog_);
        secrets = embedded.blocks > 0;
    }
    if (!keyLogPath_.isEmpty()) {
        keyLogFile_ = std::make_unique<tls::KeyLogFile>(keyLogPath_.toStdString());
        std::string failure;
        const tls::KeyLogFile::Look look = keyLogFile_->look(*keyLog_, &failure);
        if (look == tls::KeyLogFile::Look::Failed
            || (look == tls::KeyLogFile::Look::Missing && !captureFile_.isEmpty())) {
            why = look == tls::KeyLogFile::Look::Missing
                      ? QStringLiteral("The key log %1 does not exist").arg(keyLogPath_)
                      : QString::fromStdString(failure);
            keyLog_.reset();
            keyLogFile_.reset();
            return false;
        }
        secrets = true;
        lastKeyLogLook_.start();
    }
    // Plain connections are followed for their streams while those are
    // offered (that may change during the run); TLS ones only with secrets to
    // open them.
    flows_ = std::make_unique<traffic::HttpFlows>(*keyLog_, decrypted_, traffic::HttpFlows::Limits{},
                                                  traffic::HttpFlows::Clock{},
                                                  traffic::FollowedConnections{.tls = secrets, .plain = offerStreams_});
    // A capture file's secrets are all there before its first frame; live,
    // the log is read again whenever a connection waits for its secrets.
    flows_->setKeyLogComplete(!captureFile_.isEmpty());
    flows_->setOwnConnections(&own_);
    if (keyLogFile_ && captureFile_.isEmpty())
        flows_->setSecretsWanted([this] { keyLogFile_->look(*keyLog_); });
    return true;
}

// Now and then, not per frame: the key log, the flows' clocks, and whether
// plain connections are followed for their streams.
void CaptureLoop::lookAround()
{
    flows_->followPlain(offerStreams_.load(std::memory_order_relaxed));
    lookAtKeyLog();
    flows_->expire();
}

void CaptureLoop::lookAtKeyLog()
{
    if (!keyLogFile_ || !captureFile_.isEmpty() || lastKeyLogLook_.elapsed() < kKeyLogLookMs)
        return;
    lastKeyLogLook_.start();
    const std::uint64_t before = keyLog_->generation();
    keyLogFile_->look(*keyLog_);
    if (keyLog_->generation() != before)
        flows_->keysChanged();
}

void CaptureLoop::reportHello(const traffic::EncryptedHello &hello)
{
    if (encrypted_.report(hello)) {
        flush(); // the requests read before it go first: the order stays the capture's
        emit encryptedHost({hello.protocol, QString::fromStdString(hello.hello.serverName), frameTime()});
    }
}

void CaptureLoop::DecryptedTraffic::request(std::string_view request)
{
    if (traffic::decryptedRequestText(request, loop_.updateServer_, text_))
        loop_.queue(text_, Scheme::Https);
}

void CaptureLoop::DecryptedTraffic::response(const http::Response &response, bool encrypted)
{
    // The program's own fetches (Quick Play, the update check) are no offers.
    const bool own = response.request.find(config::kOwnTrafficHeader) != std::string::npos
                     || loop_.updateServer_.isHostOf(response.request);
    if (loop_.offerStreams_ && !own) {
        if (const std::optional<media::StreamOffer> stream = loop_.streams_.read(response, encrypted)) {
            LinkOffer offer;
            offer.label = stream->label;
            offer.link = stream->link;
            offer.replay = stream->request;
            offer.kind = stream->kind == media::StreamKind::Hls     ? "hls"
                         : stream->kind == media::StreamKind::Dash  ? "dash"
                         : stream->kind == media::StreamKind::Audio ? "audio"
                                                                    : "video";
            offer.duration = stream->duration;
            offer.durationEstimated = stream->durationEstimated;
            offer.live = stream->live;
            offer.size = stream->size;
            offer.variant = stream->variant;
            offer.variantLink = stream->variantLink;
            offer.extension = stream->extension;
            offer.update = stream->update;
            offer.protectedStream = stream->drm;
            offer.seenAt = loop_.frameTime();
            loop_.flush(); // the requests read before it go first
            emit loop_.streamFound(offer);
        }
    }
    // Of all responses, the rules read only redirections to a video; those
    // of plain connections are read from their frames.
    if (encrypted && response.status == 303) {
        decoding::FrameToText(
            decoding::ByteView(reinterpret_cast<const std::uint8_t *>(response.head.data()), response.head.size()),
            text_);
        loop_.queue(text_, Scheme::Https);
    }
}

void CaptureLoop::DecryptedTraffic::undecrypted(const std::string &serverName)
{
    traffic::EncryptedHello hello;
    hello.protocol = traffic::EncryptedProtocol::Tls;
    hello.hello.serverName = serverName;
    loop_.reportHello(hello);
}

void CaptureLoop::queue(const std::string &text, Scheme scheme)
{
    if (!filling_) {
        // Waits while every batch is with the rules; after a stop the text
        // is dropped: the user asked to stop.
        filling_ = pool_.take(CaptureRunning);
        if (!filling_)
            return;
        pendingSince_.start();
    }
    filling_->append(text, scheme, frameTime());
    // A quiet moment (a read timeout) sends the batch at once; under steady
    // traffic it goes when full or after a few milliseconds.
    if (filling_->size() >= kBatchSize || filling_->bytes() >= kBatchBytes || pendingSince_.elapsed() >= kBatchMs)
        flush();
}

std::int64_t CaptureLoop::frameTime() const
{
    const std::int64_t at = source_ ? source_->frameTime() : -1;
    return at > 0 ? at : 0;
}

void CaptureLoop::flush()
{
    if (filling_)
        emit requestBatch(std::exchange(filling_, nullptr));
}

} // namespace monitor
