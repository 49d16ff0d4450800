// What Download and Play do with a found link, the same from its found-link
// window and from the Found Links list.
#pragma once

#include "config/deployment_config.h"
#include "config/own_connections.h"
#include "downloads/download_request.h"
#include "monitor/link_offer.h"

#include <QString>

namespace clipsnare {

class DownloadWindows;

// The offer's link as text (frame text: one byte per character).
QString offerLink(const monitor::LinkOffer &offer);

// A stream recognised by its manifest (HLS, DASH).
bool isStream(const monitor::LinkOffer &offer);
// Whether Download can save it (a live stream by recording it): anything but
// a protected stream; `why` says what stands in the way.
bool canDownload(const monitor::LinkOffer &offer, QString *why = nullptr);
// Whether Play can play it: anything but a protected stream.
bool canPlay(const monitor::LinkOffer &offer);

downloads::DownloadRequest downloadRequestFor(const monitor::LinkOffer &offer, const config::DeploymentConfig &config);

// Download: a stream into its saving window, anything else into a download
// window of `downloads`. Either asks for the file first.
void downloadOffer(const monitor::LinkOffer &offer, DownloadWindows &downloads, const config::DeploymentConfig &config);

// The address Quick Play plays for the offer found at `address` (the probed
// link): a rule's link that names no ".flv" (nor the site, nor an MP3) gets
// "play.flv" appended, as the player expects; a recognised stream or file
// plays as it is. Asking again changes nothing.
QString playAddress(const monitor::LinkOffer &offer, const QString &address, const config::DeploymentConfig &config);
// Opens Quick Play on that address (as playAddress gives it); an HTTPS link
// plays with the browser's own fields.
void playOffer(const monitor::LinkOffer &offer, const QString &address, const config::DeploymentConfig &config,
               config::OwnConnections &own);

} // namespace clipsnare
