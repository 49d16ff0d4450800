/*
 * Watches one capture adapter until a frame looks like web traffic, the flags say stop, or time
 * runs out. It reports to listeners through signals: opened after begin succeeds, listening about
 * every 100 ms with elapsed time, and finished with the outcome. ScanIdle is false while the loop
 * runs.
 */
#include "linkseek/adapter_listener.h"

#include "capture/pktwell_loader.h"

#include <QElapsedTimer>
#include <QThread>

#include <array>

namespace linkseek {

bool looksLikeWebTraffic(decoding::ByteView frame)
{
    // The text buffer is kept per thread so that its storage is reused across frames.
    thread_local std::string text;
    decoding::FrameToText(frame, text);
    // These are case-sensitive substring matches anywhere in the frame's text.
    for (const char *word : {"GET", "HTTP", "HTML"})
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

AdapterListener::AdapterListener(capture::Pktwell &library) : library_(library) {}

void AdapterListener::listen()
{
    ScanIdle = false;
    QString error;
    const bool opened = library_.begin(20) == 0;
    if (opened)
        emit this->opened();
    if (!opened)
        error = QString::fromLocal8Bit(library_.openFailure().c_str());
    std::array<uint8_t, 1601> buffer{};
    ByteArrayRef frame{buffer.data(), static_cast<uint32_t>(buffer.size()), 0, 0};
    CaptureInfo info{};
    QElapsedTimer clock;
    clock.start();
    // Starting at -1000 makes the first pass report at once, because any elapsed value minus -1000
    // is at least 100.
    qint64 lastReport = -1000;
    bool found = false;
    // An adapter that could not be opened delivers nothing: waiting out its
    // time would only keep the user waiting.
    while (opened && KeepListening && !TimedOut) {
        const int32_t r = library_.capture(&frame, &info);
        if (r > 0 && looksLikeWebTraffic({frame.data, frame.count})) {
            found = true;
            break;
        }
        if (r < 0)
            QThread::msleep(20); // a failing adapter must not spin the loop
        if (clock.elapsed() - lastReport >= 100) {
            lastReport = clock.elapsed();
            emit listening(lastReport);
        }
    }
    // end is called whether or not begin succeeded.
    library_.end();
    // ScanIdle is set before finished is emitted, so receivers already see the scan as idle.
    ScanIdle = true;
    emit finished(found, opened, error);
}

} // namespace linkseek
