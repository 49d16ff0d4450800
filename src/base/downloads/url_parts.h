// How the downloader splits an address.
#pragma once

#include <QString>

namespace downloads {

struct RemoteAddress {
    QString host;
    QString port; // as text; its leading number is what counts
    QString path; // with the query, starting with "/"
    bool tls = false; // https://

    bool operator==(const RemoteAddress &) const = default;
};

// Drops a leading "http://" and then a leading "www." (both in any case),
// takes the path from the first "/", and the port from the first ":" of
// what is before it (80 when there is none). "https://" is dropped too and
// makes a TLS address (port 443 when none is given); its host keeps its
// "www.", which its certificate names. Other schemes are not known:
// "ftp://h/p" gives the host "ftp" and an empty port.
RemoteAddress ParseUrl(const QString &address);

// True for the addresses the programs fetch, play or hand on: http:// and
// https:// only. Links are built from captured traffic that anyone on the
// network can shape.
bool isWebAddress(const QString &address);

// The leading number of the port text; 0 means unusable.
int portNumber(const QString &port);

// A file name for saving the link: the last segment of its path (never its
// query), percent-decoded, without what a file name must not hold (control
// characters and ":" and "\\" become "_", bidirectional overrides and
// leading dots go), ending in `extension` (without its dot) whatever else it
// ends in; a playlist's or manifest's own extension (.m3u8, .mpd) gives way
// to it. "video.EXT" (or "audio.EXT" for an audio extension) when the link
// names nothing.
QString suggestedFileName(const QString &link, const QString &extension);

// The extension a download is saved with: the offer's own, else ".flv", or
// ".mp3" for an MP3 link.
QString savedExtension(const QString &extension, bool mp3);

} // namespace downloads
