// A request of the program's own through Qt's network manager, as the size
// probe and the stream saver send it: marked as the program's own traffic,
// with the browser's fields replayed, trusting the system's authorities and
// the file SSL_CERT_FILE names (as OpenSSL reads it) or the one given.
#pragma once

#include "downloads/replay_request.h"

#include <QNetworkRequest>
#include <QString>

namespace downloads {

QNetworkRequest ownRequest(const QString &link, const ReplayFields &fields, const QString &caFile = {});

} // namespace downloads
