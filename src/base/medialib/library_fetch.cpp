#include "medialib/library_fetch.h"

#include "platform/http_request.h"

namespace medialib {

namespace {
// The first answer is thrown away: no need to take more of it.
constexpr qint64 kDiscardedChars = 64 * 1024;
} // namespace

LibraryFetch::LibraryFetch(QObject *parent) : QObject(parent) {}

void LibraryFetch::start(const QString &url)
{
    url_ = url;
    running_ = true;
    fetch(kDiscardedChars, &LibraryFetch::fetchAgain);
}

void LibraryFetch::fetch(qint64 limit, void (LibraryFetch::*then)(const QString &))
{
    if (request_)
        request_->deleteLater();
    request_ = new platform::HttpRequest(this);
    request_->setLimit(limit);
    connect(request_, &platform::HttpRequest::completed, this,
            [this, then] { (this->*then)(request_->responseText()); });
    request_->open("GET", url_);
    request_->send();
}

// Enough bytes for 1024 characters of any encoding; the cut is made in
// characters.
void LibraryFetch::fetchAgain(const QString &)
{
    fetch(kReplyChars * 4, &LibraryFetch::finish);
}

void LibraryFetch::finish(const QString &reply)
{
    running_ = false;
    emit replied(reply.left(kReplyChars));
}

} // namespace medialib
