#include "platform/http_request.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

namespace platform {

HttpRequest::HttpRequest(QObject *parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {}

HttpRequest::~HttpRequest()
{
    abort();
}

void HttpRequest::open(const QString &method, const QString &url)
{
    abort();
    method_ = method;
    url_ = url;
    body_.clear();
    failure_.clear();
    cut_ = false;
    state_ = Opened;
}

void HttpRequest::send()
{
    if (state_ != Opened)
        return;
    const QUrl url(url_, QUrl::TolerantMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
        failure_ = QStringLiteral("not an http:// or https:// address");
        complete(true);
        return;
    }
    state_ = Receiving;
    reply_ = network_->sendCustomRequest(QNetworkRequest(url), method_.toLatin1());
    connect(reply_, &QNetworkReply::readyRead, this, &HttpRequest::read);
    connect(reply_, &QNetworkReply::finished, this, [this] {
        read();
        // An HTTP error status still brings a reply whose text counts (an
        // error page says "Not Found"); only a failure below HTTP has none.
        const bool answered = reply_ && reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        const bool failed = reply_ && reply_->error() != QNetworkReply::NoError && !answered;
        if (failed)
            failure_ = reply_->errorString();
        complete(failed);
    });
}

void HttpRequest::read()
{
    if (!reply_)
        return;
    body_ += reply_->read(limit_ - body_.size());
    if (body_.size() >= limit_) {
        cut_ = true;
        complete(false); // the limit reached: the rest is not wanted
    }
}

void HttpRequest::complete(bool failed)
{
    if (state_ == Complete)
        return;
    if (failed)
        body_.clear();
    state_ = Complete;
    if (reply_) {
        QNetworkReply *reply = reply_;
        reply_ = nullptr;
        reply->disconnect(this);
        // Aborting a reply inside its own handler is not allowed: later.
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    }
    emit completed();
}

void HttpRequest::abort()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    reply_ = nullptr;
    if (state_ != Complete)
        state_ = Unsent;
}

namespace {

// The length of `bytes` without a UTF-8 sequence that its end cuts short.
qsizetype withoutCutCharacter(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

} // namespace

QString HttpRequest::responseText() const
{
    const QByteArray body = cut_ ? body_.left(withoutCutCharacter(body_)) : body_;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    return utf8.hasError() ? QString::fromLatin1(body_) : text;
}

} // namespace platform
