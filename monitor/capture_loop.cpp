#include "monitor/capture_loop.h"

#include "decoding/quic_initial.h"
#include "traffic/request_text.h"

namespace monitor {

namespace {
constexpr std::size_t kBatchSize = 256;
constexpr std::size_t kBatchBytes = 256 * 1024;
constexpr qint64 kBatchMs = 5;
} // namespace

CaptureLoop::CaptureLoop(capture::Pktwell &library, const config::DeploymentConfig &config)
    : library_(library), updateServer_(traffic::OwnHost::from(config.updateHost.toStdString())), encrypted_(config)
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

    captureOpened = true;
    hellos_.clear();
    encrypted_.reset();
    traffic::EncryptedHello hello;
    std::string text;
    unsigned framesSinceCheck = 0;
    bool ended = false;
    CaptureRunning = !stopRequested_;
    while (CaptureRunning && !ended) {
        switch (source.next()) {
        case capture::FrameSource::Read::Frame: {
            // A bad frame costs that frame only: the text operations never throw.
            const decoding::ByteView bytes = source.frame();
            if (traffic::requestTextOf(bytes, source.linkType(), updateServer_, text))
                queue(text);
            else if (filling_ && ++framesSinceCheck % 64 == 0 && pendingSince_.elapsed() >= kBatchMs)
                flush();
            if (hellos_.read(bytes, source.linkType(), hello) && encrypted_.report(hello)) {
                flush(); // the requests read before it go first: the order stays the capture's
                emit encryptedHost({hello.protocol, QString::fromStdString(hello.hello.serverName)});
            }
            break;
        }
        case capture::FrameSource::Read::Nothing:
            flush();
            break;
        case capture::FrameSource::Read::End:
        case capture::FrameSource::Read::Failed:
            ended = true;
            break;
        }
    }
    flush();
    source.close();
    stats_ = source.stats();
    hellos_.clear();
    decoding::releaseQuicThreadState();
    // Only now: whoever waits for the stop may terminate the library next.
    CaptureStopped = true;
    emit finished(!source.error().isEmpty(), source.error());
}

void CaptureLoop::queue(const std::string &text)
{
    if (!filling_) {
        // Waits while every batch is with the rules; after a stop the text
        // is dropped: the user asked to stop.
        filling_ = pool_.take(CaptureRunning);
        if (!filling_)
            return;
        pendingSince_.start();
    }
    filling_->append(text);
    // A quiet moment (a read timeout) sends the batch at once; under steady
    // traffic it goes when full or after a few milliseconds.
    if (filling_->size() >= kBatchSize || filling_->bytes() >= kBatchBytes || pendingSince_.elapsed() >= kBatchMs)
        flush();
}

void CaptureLoop::flush()
{
    if (filling_)
        emit requestBatch(std::exchange(filling_, nullptr));
}

} // namespace monitor
