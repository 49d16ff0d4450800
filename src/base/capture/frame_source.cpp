#include "capture/frame_source.h"

#include "capture/pktwell_loader.h"

#include <QFile>
#include <QThread>

namespace capture {

FrameSource::FrameSource(Pktwell &library) : library_(library) {}

FrameSource::~FrameSource()
{
    close();
}

bool FrameSource::open(const QString &captureFile, QString *why)
{
    close();
    fromFile_ = !captureFile.isEmpty();
    error_.clear();
    stats_ = {};
    failingSince_.invalidate();
    int32_t opened = fromFile_ ? library_.openCaptureFile(QFile::encodeName(captureFile).constData())
                               : library_.begin(kReadTimeoutMs);
    if (opened == 0 && !fromFile_ && library_.setKernelBuffSize(kKernelBufferBytes) == 0) {
        // The ring of an open adapter cannot grow: the library keeps the size
        // for the next opening.
        library_.end();
        opened = library_.begin(kReadTimeoutMs);
    }
    if (opened != 0) {
        // A capture file's text already names the file and the reason.
        if (why)
            *why = QString::fromLocal8Bit((fromFile_ ? library_.errorDescription() : library_.openFailure()).c_str());
        library_.end();
        return false;
    }
    open_ = true;
    linkType_ = library_.linkType();
    return true;
}

FrameSource::Read FrameSource::next()
{
    frame_ = ByteArrayRef{buffer_.data(), static_cast<std::uint32_t>(buffer_.size()), 0, 0};
    const int32_t r = library_.capture(&frame_, &info_);
    if (r >= 0 && failingSince_.isValid())
        failingSince_.invalidate();
    if (r > 0)
        return Read::Frame;
    if (r == 0)
        return Read::Nothing;
    if (r == PW_END_OF_FILE)
        return Read::End;
    if (fromFile_) {
        // A damaged record: the file ends after it, with its reason.
        error_ = QString::fromLocal8Bit(library_.errorDescription().c_str());
        return Read::Nothing;
    }
    if (!failingSince_.isValid())
        failingSince_.start();
    if (failingSince_.elapsed() >= failureGraceMs) {
        error_ = QString::fromLocal8Bit(library_.pcapError().c_str());
        if (error_.isEmpty())
            error_ = QStringLiteral("The adapter stopped delivering frames");
        return Read::Failed;
    }
    QThread::msleep(kReadTimeoutMs); // a failing adapter must not spin its reader
    return Read::Nothing;
}

void FrameSource::close()
{
    if (!open_)
        return;
    open_ = false;
    if (!fromFile_) {
        CaptureStats s;
        s.valid = library_.getStats(&s.received, &s.dropped, &s.interfaceDropped) == 0;
        stats_ = s;
    }
    library_.end();
}

std::int64_t FrameSource::frameTime() const
{
    return library_.frameTime();
}

int FrameSource::snapLength() const
{
    return library_.snapLength();
}

} // namespace capture
