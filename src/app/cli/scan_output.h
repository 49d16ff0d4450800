// What scan prints on standard output, one line per link, stream or
// encrypted host: LABEL<TAB>LINK (with --time, TIME<TAB> first) or one JSON
// object per line. Everything in it came from traffic anyone can shape:
// bytes that are not printable ASCII leave as %XX (tab-separated) or \u
// escapes (JSON), so that every line is one finding and nothing drives the
// terminal.
#pragma once

#include "monitor/found_link_registry.h"
#include "traffic/encrypted_hosts.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <unordered_set>

namespace cli {

// ISO 8601 local time with its offset ("2026-12-13T16:04:05.123+01:00"), of
// microseconds since the epoch; now for 0.
QString timeText(std::int64_t microseconds);

class ScanPrinter : public monitor::FoundLinkRegistry {
public:
    struct Format {
        bool json = false;
        bool time = false; // a time column before the tab-separated ones (JSON has its field always)
    };
    // `requestFolder`: where the request of each link found inside TLS is
    // kept for replay (empty: nowhere).
    ScanPrinter(Format format, QString requestFolder);

    // Every link stays open for the whole run: each is printed once.
    bool isOpen(const std::string &link) const override { return open_.contains(link); }
    void open(const monitor::LinkOffer &offer) override;
    // The variant the browser chose of a stream printed before, and its
    // duration: a line of its own in JSON.
    void update(const monitor::LinkOffer &news) override;
    void encryptedHost(const traffic::EncryptedHost &host);

private:
    void write(const QByteArray &line);

    Format format_;
    QString requestFolder_;
    std::unordered_set<std::string> open_;
};

} // namespace cli
