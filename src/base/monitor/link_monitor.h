// The rule side of the monitor, on the thread that owns the found-link
// windows.
#pragma once

#include "monitor/found_link_registry.h"
#include "monitor/request_batch.h"
#include "rules/site_rules.h"

#include <QElapsedTimer>
#include <QObject>

#include <optional>

namespace monitor {

// The switches as the settings store holds them. refresh() reads all three
// in one look at the store; the monitor calls it for every request text.
// A look costs a file status call and request texts come by the thousand:
// this process's own writes are seen at the next text, another process's
// within kLookIntervalMs.
class StoredSwitches : public rules::MonitorSwitches {
public:
    static constexpr qint64 kLookIntervalMs = 50;

    // What a caller sets over the store: the store left out (every switch
    // on, as a fresh install has them), and the two switches of recognised
    // streams and media files forced either way.
    struct Overrides {
        bool ignoreStore = false;
        std::optional<bool> streams, media;
    };

    StoredSwitches() { refresh(); }
    void setOverrides(const Overrides &overrides);
    void refresh();
    double flv() override { return flv_; }
    double useForce() override { return useForce_; }
    double mp3() override { return mp3_; }
    // The switches of streams (HLS, DASH) and of media files recognised
    // from their responses.
    double streams() const { return streams_; }
    double media() const { return media_; }

private:
    void applyOverrides();

    Overrides overrides_;
    double flv_ = 1, useForce_ = 1, mp3_ = 1, streams_ = 1, media_ = 1;
    QElapsedTimer lastLook_;
    quint64 generation_ = 0;
};

class LinkMonitor : public QObject {
    Q_OBJECT
public:
    LinkMonitor(const rules::RuleTable &rules, StoredSwitches &switches, FoundLinkRegistry &registry,
                QObject *parent = nullptr);

public slots:
    // Each text's offers carry the time of the frame it was read from.
    void processRequestTexts(const RequestBatch &texts);

private:
    // Stamps what the rules offer with the time of the text they read.
    class Stamping : public FoundLinkRegistry {
    public:
        explicit Stamping(FoundLinkRegistry &registry) : registry_(registry) {}
        bool isOpen(const std::string &link) const override { return registry_.isOpen(link); }
        void open(const LinkOffer &offer) override;
        void update(const LinkOffer &offer) override { registry_.update(offer); }
        std::int64_t seenAt = 0;

    private:
        FoundLinkRegistry &registry_;
    };

    const rules::RuleTable &rules_;
    StoredSwitches &switches_;
    Stamping stamping_;
};

} // namespace monitor
