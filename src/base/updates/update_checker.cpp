#include "updates/update_checker.h"

#include "platform/http_request.h"

#include <QUrl>

namespace updates {

UpdateChecker::UpdateChecker(QObject *parent) : QObject(parent)
{
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] {
        if (request_)
            request_->abort();
        finish({UpdateResult::Reply::TimedOut, false, std::nullopt});
    });
}

void UpdateChecker::start(const QString &updateAddress)
{
    // An empty update host switches the check off: nobody is asked, and the
    // result is that of a server nobody reached.
    if (QUrl(updateAddress).host().isEmpty()) {
        QTimer::singleShot(0, this, [this] { finish(evaluateUpdateReply({})); });
        return;
    }
    limit_.start(timeLimitMs);
    request_ = new platform::HttpRequest(this);
    connect(request_, &platform::HttpRequest::completed, this, &UpdateChecker::onCompleted);
    request_->open("GET", updateAddress);
    request_->send();
}

void UpdateChecker::onCompleted()
{
    if (!request_ || result_)
        return;
    const QString body = request_->responseText();
    request_->abort();
    finish(evaluateUpdateReply(body));
}

void UpdateChecker::finish(const UpdateResult &result)
{
    if (result_)
        return;
    limit_.stop();
    result_ = result;
    emit finished(*result_);
}

} // namespace updates
