// The found-link windows as the monitor's registry: a link is open while a
// window that shows it is open, or while it waits for one. Links come from
// traffic anyone can forge: only a few windows stand on the screen at once;
// further links wait in a bounded queue and open, oldest first, as windows
// close.
#pragma once

#include "clipsnare/form1.h"
#include "rules/link_offer.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <deque>

namespace clipsnare {

class FoundLinkWindows : public QObject, public rules::FoundLinkRegistry {
    Q_OBJECT
public:
    static constexpr int kMostOpen = 6;
    static constexpr int kMostWaiting = 100;

    FoundLinkWindows(DownloadWindows &downloads, config::DeploymentConfig config);

    bool isOpen(const std::string &link) const override;
    void open(const rules::LinkOffer &offer) override;

    // Links waiting for a window.
    int waiting() const { return static_cast<int>(waiting_.size()); }

    // Every window opened, oldest first; a closed one stays as an empty entry.
    QList<QPointer<Form1>> FoundLinks;

signals:
    void waitingChanged(int waiting);

private:
    int openWindows() const;
    void show(const rules::LinkOffer &offer);
    void showWaiting();

    DownloadWindows &downloads_;
    config::DeploymentConfig config_;
    std::deque<rules::LinkOffer> waiting_; // oldest first
};

} // namespace clipsnare
