#include "downloads/download_client.h"

#include <QRegularExpression>

#include <algorithm>

#include "config/own_traffic.h"
#include "downloads/field_reach.h"
#include "downloads/http_reply.h"
#include "downloads/progress.h"
#include "downloads/replay_request.h"

#include <QFile>

namespace downloads {

namespace {

bool isRangeLine(const QByteArray &line)
{
    return line.trimmed().toLower().startsWith("range:");
}

bool hasRange(const QByteArray &captured)
{
    const QList<QByteArray> lines = captured.split('\n');
    return std::any_of(lines.begin() + 1, lines.end(), isRangeLine);
}

// What names the version of a reply's file for If-Range: its entity tag
// when strong (a weak one may not be used there), else its Last-Modified
// date; empty when it has neither, or when the value could not be sent back
// as one header line.
QByteArray versionOf(const QString &header)
{
    const std::optional<QString> tag = headerValue(header, QStringLiteral("ETag"));
    const std::optional<QString> date = headerValue(header, QStringLiteral("Last-Modified"));
    const QString value =
        tag && !tag->startsWith(QStringLiteral("W/")) ? tag->trimmed() : date.value_or(QString()).trimmed();
    const bool sendable = value.size() <= 200 && std::all_of(value.begin(), value.end(), [](QChar c) {
                              return c.unicode() >= 0x20 && c.unicode() < 0x7f;
                          });
    return sendable ? value.toLatin1() : QByteArray();
}

// The captured request without a Range line of its own: a resume asks for
// its own range.
QByteArray withoutRange(const QByteArray &captured)
{
    QByteArray kept;
    for (QByteArray line : captured.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty() && !isRangeLine(line))
            kept += line + "\r\n";
    }
    return kept;
}

// The browser's User-Agent line in a captured request, without its end.
QByteArray capturedAgent(const QByteArray &captured)
{
    for (QByteArray line : captured.split('\n')) {
        line = line.trimmed();
        if (line.toLower().startsWith("user-agent:"))
            return line.mid(11).trimmed();
    }
    return {};
}

QByteArray ownTrafficLine()
{
    return QByteArray(config::kOwnTrafficHeader.data(), static_cast<qsizetype>(config::kOwnTrafficHeader.size()))
           + "\r\n";
}

} // namespace

DownloadClient::DownloadClient(config::OwnConnections &own, QObject *parent) : QObject(parent), own_(own)
{
    clock_.start();
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("Error: Cannot connect to %1:%2 (timed out)").arg(remote_.host, remote_.port),
             {.kind = DownloadFailure::Kind::TimeLimit, .detail = "connect", .limitSeconds = connectTimeoutMs_ / 1000});
    });
    idleTimer_.setSingleShot(true);
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("Error: No data from the server for %1 seconds").arg(idleTimeoutMs_ / 1000.0),
             {.kind = DownloadFailure::Kind::TimeLimit, .detail = "silence", .limitSeconds = idleTimeoutMs_ / 1000});
    });
    maxTimer_.setSingleShot(true);
    connect(&maxTimer_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("Error: The download took longer than %1 seconds").arg(maxTimeMs_ / 1000.0),
             {.kind = DownloadFailure::Kind::TimeLimit, .detail = "transfer", .limitSeconds = maxTimeMs_ / 1000});
    });
}

DownloadClient::~DownloadClient()
{
    dropSocket();
}

bool DownloadClient::start(const DownloadRequest &request, PartFile *output)
{
    output_ = output;
    file_ = &output->file();
    replay_ = captured_ = request.replay;
    resumeFrom_ = 0;
    resumes_ = 0;
    version_.clear();
    extraFields_ = request.extraFields;
    caFile_ = request.caFile;
    capturedFor_ = current_ = QUrl(request.link, QUrl::TolerantMode);
    agent_ = request.replay ? capturedAgent(*request.replay) : QByteArray();
    if (agent_.isEmpty() || hasControlCharacters(QString::fromLatin1(agent_)))
        agent_ = QByteArrayLiteral("Clipsnare/" CLIPSNARE_VERSION);
    remote_ = ParseUrl(request.link);
    if (!request.siteHost.isEmpty() && remote_.host.toLower() == request.siteHost.toLower())
        remote_.host = request.videoHost;
    // A link is built from captured traffic: a CR or LF in it would let its
    // sender write header lines into our request.
    if (portNumber(remote_.port) == 0 || hasControlCharacters(request.link)) {
        failure_ = {.kind = DownloadFailure::Kind::InvalidAddress, .detail = "not an http:// or https:// address"};
        emit message(QStringLiteral("Error: The entered URL is not valid"));
        return false;
    }
    failure_ = {};
    bytesReceived_ = contentLength_ = 0;
    framing_ = BodyFraming::Kind::UntilClose;
    redirects_ = 0;
    link_ = request.link.toUtf8();
    if (request.earlier) {
        // The first connection already asks for the rest.
        resumeFrom_ = bytesReceived_ = request.earlier->have;
        contentLength_ = request.earlier->total;
        version_ = request.earlier->version;
        setStatus(QStringLiteral("Status: Resuming at %1 bytes, where an earlier try stopped").arg(resumeFrom_));
    }
    if (maxTimeMs_ > 0)
        maxTimer_.start(maxTimeMs_);
    connectToRemote();
    return true;
}

void DownloadClient::cancel()
{
    dropSocket();
    maxTimer_.stop();
    if (!finished()) {
        keepWhatArrived();
        state_ = DownloadState::Cancelled;
        failure_ = {.kind = DownloadFailure::Kind::Cancelled};
    }
    setStatus(QStringLiteral("Status: Cancelled"));
}

// Every connection gets a socket of its own, so that nothing the old one
// still reports reaches the new transfer.
void DownloadClient::dropSocket()
{
    connectTimer_.stop();
    idleTimer_.stop();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    socket_ = nullptr;
}

void DownloadClient::connectToRemote()
{
    dropSocket();
    state_ = DownloadState::Connecting;
    headerBuffer_.clear();
    socket_ = new TcpConnection(own_, this);
    connect(socket_, &TcpConnection::connected, this, &DownloadClient::onConnected);
    connect(socket_, &TcpConnection::received, this, &DownloadClient::onReceived);
    connect(socket_, &TcpConnection::ended, this, &DownloadClient::onEnded);
    connect(socket_, &TcpConnection::connectFailed, this, [this](const QString &why, bool tls) {
        fail(QStringLiteral("Error: Cannot connect to %1:%2 (%3)").arg(remote_.host, remote_.port, why),
             {.kind = tls ? DownloadFailure::Kind::Tls : DownloadFailure::Kind::Connect, .detail = why});
    });
    if (connectTimeoutMs_ > 0)
        connectTimer_.start(connectTimeoutMs_);
    if (remote_.tls)
        socket_->setTls(remote_.host, caFile_);
    socket_->connectToHost(remote_.host, static_cast<quint16>(portNumber(remote_.port)));
}

void DownloadClient::onConnected()
{
    connectTimer_.stop();
    state_ = DownloadState::AwaitingReply;
    QByteArray request;
    // A resume asks for the rest of the file, with the browser's fields when
    // the first request had them.
    // With If-Range, a file changed meanwhile comes whole (200) rather than
    // its rest being spliced onto the old version's start.
    const QByteArray range = resumeFrom_ > 0
                                 ? "Range: bytes=" + QByteArray::number(resumeFrom_) + "-\r\n"
                                       + (version_.isEmpty() ? QByteArray() : "If-Range: " + version_ + "\r\n")
                                 : QByteArray();
    const QByteArray fields = fieldsForCurrent() + range;
    // A replayed request has the browser's own agent line.
    const QByteArray agent = "User-Agent: " + agent_ + "\r\n";
    // The own-traffic line marks plain requests for the monitor; inside TLS
    // it cannot be seen, and the capture session knows its own connections.
    if (remote_.tls && replay_) {
        request = replayRequestForTls(*std::exchange(replay_, std::nullopt), remote_, fields);
    } else if (remote_.tls) {
        request = ownRequestForTls(remote_, agent + fields);
    } else if (replay_) {
        // A redirect sends a built request. The browser's own range (a
        // player asks for a piece of a media file) would bring a piece, not
        // the file: the download asks for all of it, or for its rest.
        const QByteArray captured = *std::exchange(replay_, std::nullopt);
        request = range.isEmpty() && !hasRange(captured) ? captured + "\r\n\r\n\r\n"
                                                         : withoutRange(captured) + range + "\r\n";
    } else {
        request = "GET " + remote_.path.toLatin1() + " HTTP/1.0\r\n" + "Host: " + remote_.host.toLatin1() + "\r\n"
                  + "Accept: */*\r\n" + "Accept-Encoding: binary\r\n" + agent + fields + ownTrafficLine()
                  + "Connection: close\r\n\r\n\r\n";
    }
    startTick_ = clock_.elapsed();
    requestHead_ = request;
    emit requestSent(request);
    setStatus(QStringLiteral("Status: Connected"));
    if (idleTimeoutMs_ > 0)
        idleTimer_.start(idleTimeoutMs_);
    socket_->write(request);
}

void DownloadClient::onReceived(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    if (idleTimeoutMs_ > 0)
        idleTimer_.start(idleTimeoutMs_);
    if (!file_ || !file_->isOpen()) {
        dropSocket();
        return;
    }
    handleData(data);
}

// A response begins with "HTTP"; its header is collected until the empty
// line, however many reads it takes. Anything else is body from its first
// byte, and so is every read after the header, whatever it begins with.
void DownloadClient::handleData(const QByteArray &data)
{
    if (state_ != DownloadState::AwaitingReply) {
        receiveBody(data, true);
        return;
    }
    headerBuffer_ += data;
    static const QByteArray http = QByteArrayLiteral("HTTP");
    if (headerBuffer_.size() < http.size() ? !http.startsWith(headerBuffer_) : !headerBuffer_.startsWith(http)) {
        state_ = DownloadState::ReceivingBody;
        framing_ = BodyFraming::Kind::UntilClose; // not HTTP: all of it is body
        receiveBody(std::exchange(headerBuffer_, {}), true);
        return;
    }
    if (!headerBuffer_.contains("\r\n\r\n")) {
        if (headerBuffer_.size() > kMaxHeaderBytes)
            fail(QStringLiteral("Error: Response header too large"),
                 {.kind = DownloadFailure::Kind::Protocol, .detail = "reply head too large"});
        return;
    }
    processHeader(std::exchange(headerBuffer_, {}));
}

void DownloadClient::processHeader(const QByteArray &data)
{
    const std::optional<ReplyHead> head = parseReplyHead(data);
    if (!head)
        return;
    status_.replyHeader = head->header;
    emit replyHeadRead(head->header);
    emit statusChanged();

    if (head->status == 206 && resumeFrom_ > 0) {
        continueBody(head->header, head->rest);
    } else if (head->status == 200) {
        // Asked for the rest, sent the whole: it starts again from nothing.
        if (resumeFrom_ > 0 && (!file_->resize(0) || !file_->seek(0)))
            return failToWrite();
        bytesReceived_ = resumeFrom_ = 0;
        version_ = versionOf(head->header);
        const BodyFraming framing = bodyFramingOf(head->header);
        if (framing.kind == BodyFraming::Kind::Invalid) {
            fail(framing.problem, {.kind = DownloadFailure::Kind::Protocol, .detail = framing.problem});
            return;
        }
        framing_ = framing.kind;
        contentLength_ = framing.length;
        notePart();
        chunks_ = http::ChunkedDecoder(http::ChunkedDecoder::kStrict);
        state_ = DownloadState::ReceivingBody;
        receiveBody(head->rest, false);
    } else if (isRedirectStatus(head->status)) {
        redirect(head->header, head->code + ' ' + head->word);
    } else if (head->status == 404) {
        status_.progress = 100;
        fail(QStringLiteral("Error: File not found"), {.kind = DownloadFailure::Kind::HttpStatus,
                                                       .httpStatus = 404,
                                                       .httpReason = printable(head->reason).trimmed()});
    } else {
        // The status's meaning as HTTP defines it, not the server's words;
        // a code without one keeps the window's older form.
        const QString meaning = statusMeaning(head->code);
        fail(meaning.isEmpty()
                 ? QStringLiteral("Error: Unknown Status (%1 %2)").arg(printable(head->code), printable(head->word))
                 : QStringLiteral("Error: %1 (HTTP %2)").arg(meaning, head->code),
             {.kind = DownloadFailure::Kind::HttpStatus,
              .httpStatus = head->status,
              .httpReason = printable(head->reason).trimmed()});
    }
}

// The part file says what it holds as soon as the reply names it, not only
// when the transfer fails: a try that is killed, or whose machine goes down,
// can be gone on from as well. Bytes that began anew from another or an
// unnamed version must never be continued as the old one.
void DownloadClient::notePart()
{
    if (!output_)
        return;
    if (!version_.isEmpty() && redirects_ == 0 && framing_ == BodyFraming::Kind::Length && contentLength_ > 0)
        output_->remember({link_, version_, contentLength_, 0});
    else
        output_->forget();
}

// Every redirect code is followed, the address resolved against the one
// asked (a relative Location is common), but only to http and https. The
// request after a redirect is always a GET of the client's own: the
// browser's request was a GET as well, so 307 and 308 keep its method.
void DownloadClient::redirect(const QString &header, const QString &status)
{
    const auto location = headerValue(header, QStringLiteral("Location"));
    if (!location) {
        // Nothing to follow, and the redirect's own body is not the file.
        fail(QStringLiteral("Error: Redirection without a Location (%1)").arg(printable(status)),
             {.kind = DownloadFailure::Kind::Protocol,
              .detail = "a redirect (" + printable(status) + ") without a Location"});
        return;
    }
    if (++redirects_ > kMaxRedirects) {
        fail(QStringLiteral("Error: Too many redirections (more than %1)").arg(kMaxRedirects),
             {.kind = DownloadFailure::Kind::Protocol,
              .detail = QStringLiteral("more than %1 redirects").arg(kMaxRedirects)});
        return;
    }
    setStatus(QStringLiteral("Status: Redirection"));
    const QString target = location->trimmed();
    const QUrl next = current_.resolved(QUrl(target, QUrl::TolerantMode));
    const QString nextText = next.toString(QUrl::FullyEncoded);
    status_.address = printable(nextText);
    remote_ = ParseUrl(nextText);
    status_.progress = 100;
    emit statusChanged();
    // A bare CR or LF in the address would split our next request.
    if (!next.isValid() || !isWebAddress(nextText) || next.host().isEmpty() || portNumber(remote_.port) == 0
        || hasControlCharacters(target)) {
        const QString text = QStringLiteral("Error: The new Location URL is not valid.");
        emit message(text);
        // Left open, the old connection's close would read as a finished download.
        fail(text, {.kind = DownloadFailure::Kind::Protocol,
                    .detail = "a redirect to an address that is not http or https: " + printable(target)});
        return;
    }
    current_ = next;
    connectToRemote();
}

QByteArray DownloadClient::fieldsForCurrent() const
{
    QByteArray kept;
    for (const QByteArray &line : extraFields_.split('\n')) {
        const QByteArray field = line.trimmed();
        if (field.isEmpty())
            continue;
        const qsizetype colon = field.indexOf(':');
        if (maySend(reachOf(field.left(colon < 0 ? 0 : colon)), capturedFor_, current_))
            kept += field + "\r\n";
    }
    return kept;
}

// False (and the transfer failed) when the file did not take every byte: a
// full disk must not end as a finished download.
bool DownloadClient::writeBody(const QByteArray &data)
{
    // A disk that fills up takes part of a write first; the next attempt
    // brings the reason.
    for (qsizetype done = 0; done < data.size();) {
        const qint64 n = file_->write(data.constData() + done, data.size() - done);
        if (n <= 0) {
            failToWrite();
            return false;
        }
        done += n;
    }
    return true;
}

// Every write appends, so the file position is always its end.
// Body bytes as they come, framed as the reply said: a length (bytes past
// it are no part of the file), chunks, or everything until the close.
void DownloadClient::receiveBody(const QByteArray &data, bool refresh)
{
    QByteArray body;
    switch (framing_) {
    case BodyFraming::Kind::Chunked: {
        std::size_t used = 0;
        const http::ChunkedDecoder::Result result =
            chunks_.feed(decoding::ByteView(reinterpret_cast<const std::uint8_t *>(data.constData()),
                                            static_cast<std::size_t>(data.size())),
                         used, [&](decoding::ByteView bytes) {
                             body.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
                         });
        if (result == http::ChunkedDecoder::Result::Malformed) {
            if (!writeBody(body))
                return;
            bytesReceived_ += body.size();
            const QString problem = QString::fromStdString(chunks_.problem());
            fail(QStringLiteral("Error: Malformed chunked reply (%1)").arg(problem),
                 {.kind = DownloadFailure::Kind::Protocol, .detail = "malformed chunked reply: " + problem});
            return;
        }
        break;
    }
    case BodyFraming::Kind::Length:
        body = data.left(static_cast<qsizetype>(std::min<qint64>(data.size(), contentLength_ - bytesReceived_)));
        break;
    case BodyFraming::Kind::UntilClose:
    case BodyFraming::Kind::Invalid:
        body = data;
        break;
    }
    if (!body.isEmpty()) {
        if (!writeBody(body))
            return;
        bytesReceived_ += body.size();
        if (refresh)
            processStatus();
    }
    const bool whole = (framing_ == BodyFraming::Kind::Chunked && chunks_.done())
                       || (framing_ == BodyFraming::Kind::Length && bytesReceived_ >= contentLength_);
    if (whole)
        complete();
}

void DownloadClient::processStatus()
{
    const qint64 now = clock_.elapsed();
    if (!lastStatusTick_)
        lastStatusTick_ = now;
    if (now - *lastStatusTick_ < 1000)
        return;
    lastStatusTick_ = now;
    const ProgressTexts t = computeProgress(bytesReceived_, contentLength_, now - startTick_, resumeFrom_);
    if (t.loaded)
        status_.loaded = *t.loaded;
    if (t.speed)
        status_.speed = *t.speed;
    if (t.remaining)
        status_.remaining = *t.remaining;
    if (t.percent)
        status_.percent = *t.percent;
    status_.totalKnown = t.lengthKnown;
    if (!t.lengthKnown)
        status_.received = t.bytesText;
    if (t.progress)
        status_.progress = *t.progress;
    if (t.tooltip)
        status_.progressTip = *t.tooltip;
    emit statusChanged();
}

void DownloadClient::finishStatus()
{
    const auto loaded = FormatSize(file_ ? file_->size() : 0);
    const auto total = FormatSize(contentLength_);
    if (loaded && total)
        status_.loaded = *loaded + " / " + *total;
    status_.speed = QStringLiteral("0 B/s");
    status_.remaining = QStringLiteral("00:00:00");
    status_.percent = QStringLiteral("100%");
    status_.progress = 100;
}

bool DownloadClient::resume()
{
    const bool worth = state_ == DownloadState::ReceivingBody && framing_ == BodyFraming::Kind::Length
                       && bytesReceived_ > 0 && bytesReceived_ < contentLength_ && resumes_ < kMostResumes;
    if (!worth)
        return false;
    ++resumes_;
    resumeFrom_ = bytesReceived_;
    // The browser's request again, where no redirect has replaced its address.
    if (redirects_ == 0)
        replay_ = captured_;
    setStatus(QStringLiteral("Status: Connection lost, resuming at %1 bytes").arg(resumeFrom_));
    connectToRemote();
    return true;
}

void DownloadClient::continueBody(const QString &header, const QByteArray &rest)
{
    // "bytes FIRST-LAST/TOTAL", and it must be the rest of this very file.
    const std::optional<QString> range = headerValue(header, QStringLiteral("Content-Range"));
    static const QRegularExpression shape(QStringLiteral("^bytes (\\d{1,18})-(\\d{1,18})/(\\d{1,18})$"));
    const QRegularExpressionMatch match = range ? shape.match(range->trimmed()) : QRegularExpressionMatch();
    if (!match.hasMatch() || match.captured(1).toLongLong() != resumeFrom_
        || match.captured(3).toLongLong() != contentLength_ || match.captured(2).toLongLong() != contentLength_ - 1) {
        fail(QStringLiteral("Error: Asked for the rest of the file, the server sent another part (%1)")
                 .arg(printable(range.value_or(QStringLiteral("no Content-Range")))),
             {.kind = DownloadFailure::Kind::Protocol,
              .detail = "the server sent another part than the rest asked for"});
        return;
    }
    framing_ = BodyFraming::Kind::Length;
    state_ = DownloadState::ReceivingBody;
    receiveBody(rest, false);
}

void DownloadClient::onEnded(TcpConnection::End how, const QString &reason)
{
    // A file of known length that broke off is asked for its rest.
    if (resume())
        return;
    if (how == TcpConnection::End::Reset) {
        fail(QStringLiteral("Error: The server reset the connection after %1 bytes").arg(bytesReceived_),
             {.kind = DownloadFailure::Kind::ConnectionLost,
              .detail = QStringLiteral("connection reset after %1 bytes").arg(bytesReceived_)});
        return;
    }
    if (how == TcpConnection::End::Failed) {
        fail(QStringLiteral("Error: Connection lost (%1)").arg(reason),
             {.kind = DownloadFailure::Kind::ConnectionLost, .detail = reason});
        return;
    }
    if (state_ == DownloadState::AwaitingReply && headerBuffer_.isEmpty()) {
        fail(QStringLiteral("Error: The server closed the connection without a reply"),
             {.kind = DownloadFailure::Kind::ConnectionLost,
              .detail = "the server closed the connection without a reply"});
        return;
    }
    if (state_ == DownloadState::AwaitingReply) {
        fail(QStringLiteral("Error: Connection closed inside the response header"),
             {.kind = DownloadFailure::Kind::ConnectionLost, .detail = "connection closed inside the reply head"});
        return;
    }
    if (framing_ == BodyFraming::Kind::Length) { // else it would be whole already
        fail(QStringLiteral("Error: Connection closed early, %1 of %2 bytes received")
                 .arg(bytesReceived_)
                 .arg(contentLength_),
             {.kind = DownloadFailure::Kind::ConnectionLost,
              .detail =
                  QStringLiteral("connection closed after %1 of %2 bytes").arg(bytesReceived_).arg(contentLength_)});
        return;
    }
    if (framing_ == BodyFraming::Kind::Chunked) {
        fail(QStringLiteral("Error: Connection closed inside the chunked reply"),
             {.kind = DownloadFailure::Kind::ConnectionLost, .detail = "connection closed inside the chunked reply"});
        return;
    }
    complete(); // the close ends a body without a length
}

// The whole body has arrived: it is put in place.
void DownloadClient::complete()
{
    // What the file still holds in its buffer must reach the disk too.
    if (file_ && file_->isOpen() && !file_->flush()) {
        failToWrite();
        return;
    }
    finishStatus(); // reads the file's size: before it is closed
    QString why;
    if (!output_->commit(&why)) {
        fail(QStringLiteral("Error: Cannot save %1 (%2)").arg(output_->target(), why),
             {.kind = DownloadFailure::Kind::Write, .detail = why});
        return;
    }
    setStatus(QStringLiteral("Status: Download Done, PCLD"));
    dropSocket();
    maxTimer_.stop();
    finish(DownloadState::Done);
}

void DownloadClient::setStatus(const QString &status)
{
    status_.status = status;
    emit statusChanged();
}

// The target is left as it was; what arrived stays in the part file for
// the user, or a later try, to decide on (an empty one is removed at once).
void DownloadClient::keepWhatArrived()
{
    if (!output_)
        return;
    if (file_->isOpen())
        file_->flush();
    if (file_->size() == 0)
        output_->discard();
}

// Ends the transfer with an error the status shows.
void DownloadClient::fail(const QString &status, const DownloadFailure &failure)
{
    failure_ = failure;
    dropSocket();
    maxTimer_.stop();
    keepWhatArrived();
    setStatus(status);
    finish(DownloadState::Failed);
}

void DownloadClient::failToWrite()
{
    const QString why = file_->errorString();
    fail(QStringLiteral("Error: Cannot write %1 (%2)").arg(output_->target(), why),
         {.kind = DownloadFailure::Kind::Write, .detail = why});
}

void DownloadClient::finish(DownloadState state)
{
    if (finished())
        return;
    state_ = state;
    emit ended(state);
}

} // namespace downloads
