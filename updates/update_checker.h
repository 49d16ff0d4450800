// Asks the update server once, in the background, and keeps what its reply
// means. A window shows the result; it never touches the request.
#pragma once

#include "updates/update_check.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace platform {
class HttpRequest;
}

namespace updates {

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(QObject *parent = nullptr);

    // Sends the one request to the update address.
    void start(const QString &updateAddress);
    // What the reply means, once it is complete.
    const std::optional<UpdateResult> &result() const { return result_; }

signals:
    void finished(const updates::UpdateResult &result);

private:
    void onCompleted();

    QPointer<platform::HttpRequest> request_;
    std::optional<UpdateResult> result_;
};

} // namespace updates
