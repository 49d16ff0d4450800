// One download as it is asked for: the link, and what the found link brought
// with it.
#pragma once

#include "downloads/part_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace downloads {

struct DownloadRequest {
    QString link;
    // The browser's own request for the link, sent first exactly as it was
    // captured (a redirect then sends a request of the client's own).
    std::optional<QByteArray> replay;
    bool mp3 = false;
    // The extension it is saved with (see savedExtension).
    QString extension;
    // The host the site's pages name, and the host of its video servers that
    // replaces it at the start (compared in lower case; empty: no
    // replacement).
    QString siteHost;
    QString videoHost;
    // Field lines ("Name: value" CR LF each) added to every request.
    QByteArray extraFields;
    // A certificate authority to trust for TLS instead of the system's.
    QString caFile;
    // What an earlier try of this link left in the part file (see
    // PartFile::earlierPart): the download asks only for the rest, and only
    // of that version of the file.
    std::optional<EarlierPart> earlier;

    bool operator==(const DownloadRequest &) const = default;
};

} // namespace downloads
