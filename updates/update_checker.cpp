/*
 * Sends one GET to the update address and, on completion, evaluates the reply once and emits the
 * result.
 */
#include "updates/update_checker.h"

#include "platform/http_request.h"

namespace updates {

UpdateChecker::UpdateChecker(QObject *parent) : QObject(parent) {}

void UpdateChecker::start(const QString &updateAddress)
{
    request_ = new platform::HttpRequest(this);
    connect(request_, &platform::HttpRequest::completed, this, &UpdateChecker::onCompleted);
    request_->open("GET", updateAddress);
    request_->send();
}

void UpdateChecker::onCompleted()
{
    // Returns when the request is gone or a result already exists, so finished is emitted at most
    // once.
    if (!request_ || result_)
        return;
    const QString body = request_->responseText();
    request_->abort();
    result_ = evaluateUpdateReply(body);
    emit finished(*result_);
}

} // namespace updates
