#include "linkseek/adapter_listener.h"

#include "capture/frame_source.h"

#include <QElapsedTimer>

namespace linkseek {

bool looksLikeWebTraffic(decoding::ByteView frame)
{
    thread_local std::string text;
    decoding::FrameToText(frame, text);
    for (const char *word : {"GET", "HTTP", "HTML"})
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

AdapterListener::AdapterListener(capture::Pktwell &library) : library_(library) {}

void AdapterListener::listen()
{
    ScanIdle = false;
    capture::FrameSource source(library_);
    QString error;
    const bool opened = source.open(QString(), &error);
    if (opened)
        emit this->opened();
    QElapsedTimer clock;
    clock.start();
    qint64 lastReport = -1000;
    bool found = false;
    // An adapter that could not be opened delivers nothing: waiting out its
    // time would only keep the user waiting. One that fails for good neither.
    bool failed = false;
    while (opened && !failed && KeepListening && !TimedOut) {
        switch (source.next()) {
        case capture::FrameSource::Read::Frame:
            found = looksLikeWebTraffic(source.frame());
            break;
        case capture::FrameSource::Read::Nothing:
            break;
        case capture::FrameSource::Read::End:
        case capture::FrameSource::Read::Failed:
            failed = true;
            break;
        }
        if (found)
            break;
        if (clock.elapsed() - lastReport >= 100) {
            lastReport = clock.elapsed();
            emit listening(lastReport);
        }
    }
    source.close();
    ScanIdle = true;
    emit finished(found, opened, error);
}

} // namespace linkseek
