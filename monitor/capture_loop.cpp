#include "monitor/capture_loop.h"

#include "decoding/quic_initial.h"
#include "traffic/request_text.h"

#include <QFile>
#include <QThread>

#include <array>

namespace monitor {

namespace {
constexpr std::size_t kBatchSize = 256;
constexpr std::size_t kBatchBytes = 256 * 1024;
constexpr qint64 kBatchMs = 5;
} // namespace

CaptureLoop::CaptureLoop(capture::Pktwell &library, const config::DeploymentConfig &config)
    : library_(library), updateHostName_(config.updateHostName().toLatin1().toStdString()), encrypted_(config)
{
}

void CaptureLoop::capture()
{
    CaptureStopped = false;
    captureOpened = false;
    const bool fromFile = !captureFile_.isEmpty();
    const int32_t opened =
        fromFile ? library_.openCaptureFile(QFile::encodeName(captureFile_).constData()) : library_.begin(20);
    if (opened != 0) {
        // A capture file's text already names the file and the reason.
        const QString why =
            QString::fromLocal8Bit((fromFile ? library_.errorDescription() : library_.openFailure()).c_str());
        library_.end();
        CaptureStopped = true;
        emit finished(true, why);
        return;
    }

    captureOpened = true;
    const int linkType = library_.linkType();
    hellos_.clear();
    encrypted_.reset();
    traffic::EncryptedHello hello;
    std::array<uint8_t, 1601> buffer{};
    ByteArrayRef frame{buffer.data(), static_cast<uint32_t>(buffer.size()), 0, 0};
    CaptureInfo info{};
    std::string text;
    QString readError;
    unsigned framesSinceCheck = 0;
    QElapsedTimer failingSince;
    CaptureRunning = !stopRequested_;
    while (CaptureRunning) {
        const int32_t r = library_.capture(&frame, &info);
        if (r >= 0 && failingSince.isValid())
            failingSince.invalidate();
        if (r > 0) {
            // A bad frame costs that frame only: the text operations never throw.
            const decoding::ByteView bytes{frame.data, frame.count};
            if (traffic::requestTextOf(bytes, updateHostName_, text))
                queue(text);
            else if (filling_ && ++framesSinceCheck % 64 == 0 && pendingSince_.elapsed() >= kBatchMs)
                flush();
            if (hellos_.read(bytes, linkType, hello) && encrypted_.report(hello)) {
                flush(); // the requests read before it go first: the order stays the capture's
                emit encryptedHost({hello.protocol, QString::fromStdString(hello.hello.serverName)});
            }
            continue;
        }
        flush();
        if (r == PW_END_OF_FILE)
            break;
        if (r < 0) {
            if (fromFile) {
                readError = QString::fromLocal8Bit(library_.errorDescription().c_str());
                continue;
            }
            if (!failingSince.isValid())
                failingSince.start();
            if (failingSince.elapsed() >= failureGraceMs) {
                readError = QString::fromLocal8Bit(library_.pcapError().c_str());
                if (readError.isEmpty())
                    readError = QStringLiteral("The adapter stopped delivering frames");
                break;
            }
            QThread::msleep(20); // a failing adapter must not spin the loop
        }
    }
    flush();
    if (!fromFile)
        stats_.valid = library_.getStats(&stats_.received, &stats_.dropped, &stats_.interfaceDropped) == 0;
    library_.end();
    hellos_.clear();
    decoding::releaseQuicThreadState();
    // Only now: whoever waits for the stop may terminate the library next.
    CaptureStopped = true;
    emit finished(!readError.isEmpty(), readError);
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
