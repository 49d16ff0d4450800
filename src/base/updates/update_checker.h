// Asks the update server once, in the background, and keeps what its reply
// means. A window shows the result; it never touches the request.
#pragma once

#include "updates/update_check.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace platform {
class HttpRequest;
}

namespace updates {

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    // The longest the check waits for a whole reply: one that trickles in
    // byte by byte must end too.
    static inline int timeLimitMs = 30000;

    explicit UpdateChecker(QObject *parent = nullptr);

    // Sends the one request to the update address.
    void start(const QString &updateAddress);
    // What the reply means, once it is complete.
    const std::optional<UpdateResult> &result() const { return result_; }

signals:
    void finished(const updates::UpdateResult &result);

private:
    void onCompleted();
    void finish(const UpdateResult &result);

    QPointer<platform::HttpRequest> request_;
    QTimer limit_;
    std::optional<UpdateResult> result_;
};

} // namespace updates
