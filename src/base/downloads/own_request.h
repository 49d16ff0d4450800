// A request of the program's own through Qt's network manager, as the size
// probe and the stream saver send it: marked as the program's own traffic,
// with those of the browser's fields that may go to `link` (see FieldReach:
// they were captured with a request of `capturedFor`, the link itself when
// empty), trusting the system's authorities and the file SSL_CERT_FILE names
// (as OpenSSL reads it) or the one given. Redirects are left to the caller,
// which must follow them to http and https only, with the fields each new
// address may have: Qt would send every field to wherever they lead.
#pragma once

#include "downloads/replay_request.h"

#include <QNetworkRequest>
#include <QString>

namespace downloads {

QNetworkRequest ownRequest(const QString &link, const ReplayFields &fields, const QString &caFile = {},
                           const QString &capturedFor = {});

} // namespace downloads
