// The found-link windows as the monitor's registry: a link is open while a
// window that shows it is open, or while it waits for one. Every offer is
// also kept in the run's list of found links. Links come from
// traffic anyone can forge: only a few windows stand on the screen at once;
// further links wait in a bounded queue and open, oldest first, as windows
// close.
#pragma once

#include "clipsnare/found_links_list_window.h"
#include "clipsnare/link_offer_window.h"
#include "monitor/found_link_registry.h"
#include "monitor/found_links.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <deque>

namespace clipsnare {

class OfferWindowRegistry : public QObject, public monitor::FoundLinkRegistry {
    Q_OBJECT
public:
    static constexpr int kMostOpen = 6;
    static constexpr int kMostWaiting = 100;

    OfferWindowRegistry(DownloadWindows &downloads, config::OwnConnections &own, config::DeploymentConfig config);

    bool isOpen(const std::string &link) const override;
    // Every offer goes into the run's list first, whether a window opens
    // for it now, later, or never (past the waiting bound).
    void open(const monitor::LinkOffer &offer) override;
    void update(const monitor::LinkOffer &news) override;

    monitor::FoundLinkHistory &history() { return history_; }
    // Opens the Found Links list, or brings it forward.
    void showList();
    FoundLinksListWindow *list() const { return list_; }

    // Links waiting for a window.
    int waiting() const { return static_cast<int>(waiting_.size()); }

    // Every window opened, oldest first; a closed one stays as an empty entry.
    const QList<QPointer<LinkOfferWindow>> &windows() const { return windows_; }

signals:
    void waitingChanged(int waiting);

private:
    QList<QPointer<LinkOfferWindow>> windows_;

    int openWindows() const;
    void show(const monitor::LinkOffer &offer);
    void showWaiting();
    static FoundLinksListWindow::Row rowOf(const monitor::FoundLink &link);

    DownloadWindows &downloads_;
    config::OwnConnections &own_;
    config::DeploymentConfig config_;
    std::deque<monitor::LinkOffer> waiting_; // oldest first
    monitor::FoundLinkHistory history_;
    QPointer<FoundLinksListWindow> list_;
};

} // namespace clipsnare
