/*
 * Keeps the found-link windows bounded. open records every offer in the history, then shows it at
 * once if fewer than kMostOpen windows are visible and nothing is waiting. Otherwise it queues the
 * offer, dropping the oldest waiting one past kMostWaiting. A window's destruction triggers
 * showWaiting, which moves queued offers into the freed places. update passes news to the history,
 * to every live window and to waiting offers with the same link. showList builds the Found Links
 * list on first use and keeps it in step with the history's signals.
 */
#include "clipsnare/offer_window_registry.h"

#include "clipsnare/offer_actions.h"
#include "desktop/message_box.h"
#include "downloads/url_parts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>

#include <algorithm>

namespace clipsnare {

OfferWindowRegistry::OfferWindowRegistry(DownloadWindows &downloads, config::OwnConnections &own,
                                         config::DeploymentConfig config)
    : downloads_(downloads), own_(own), config_(std::move(config))
{
}

bool OfferWindowRegistry::isOpen(const std::string &link) const
{
    // Closed windows stay in windows_ as null pointers. Only visible windows count, so a hidden
    // window does not keep its link open.
    for (const QPointer<LinkOfferWindow> &window : windows_)
        if (window && window->isVisible() && window->offer().link == link)
            return true;
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [&](const monitor::LinkOffer &offer) { return offer.link == link; });
}

int OfferWindowRegistry::openWindows() const
{
    return static_cast<int>(std::count_if(windows_.begin(), windows_.end(),
                                          [](const QPointer<LinkOfferWindow> &w) { return w && w->isVisible(); }));
}

void OfferWindowRegistry::open(const monitor::LinkOffer &offer)
{
    history_.add(offer);
    // Requiring an empty queue keeps arrival order: a new link cannot jump ahead of waiting ones,
    // even when a place is free.
    if (openWindows() < kMostOpen && waiting_.empty()) {
        show(offer);
        return;
    }
    // For example, with 100 links waiting, a 101st pushes out the front one, so the count stays at
    // 100.
    if (static_cast<int>(waiting_.size()) >= kMostWaiting)
        waiting_.pop_front(); // the oldest waiting link goes
    waiting_.push_back(offer);
    emit waitingChanged(waiting());
}

void OfferWindowRegistry::update(const monitor::LinkOffer &news)
{
    history_.update(news);
    // Every live window receives the news; no link is compared here.
    for (const QPointer<LinkOfferWindow> &window : windows_)
        if (window)
            window->showNews(news);
    for (monitor::LinkOffer &offer : waiting_)
        if (offer.link == news.link)
            monitor::takeNews(offer, news);
}

void OfferWindowRegistry::show(const monitor::LinkOffer &offer)
{
    auto *window = new LinkOfferWindow(downloads_, own_, config_);
    // The lowest place no open window stands in: a new link is never hidden
    // under an older one.
    QSet<int> taken;
    for (const QPointer<LinkOfferWindow> &w : windows_)
        if (w && w->isVisible())
            taken.insert(w->slot());
    // For example, if visible windows stand in places 0 and 2, the new window takes place 1.
    int slot = 0;
    while (taken.contains(slot))
        ++slot;
    window->placeAt(slot);
    windows_.append(window);
    // A window that goes makes room for the oldest waiting link.
    connect(window, &QObject::destroyed, this, &OfferWindowRegistry::showWaiting, Qt::QueuedConnection);
    window->showOffer(offer);
}

void OfferWindowRegistry::showWaiting()
{
    bool shown = false;
    // This fills every free place in one pass. The signal is emitted only when something left the
    // queue.
    while (!waiting_.empty() && openWindows() < kMostOpen) {
        const monitor::LinkOffer next = waiting_.front();
        waiting_.pop_front();
        show(next);
        shown = true;
    }
    if (shown)
        emit waitingChanged(waiting());
}

FoundLinksListWindow::Row OfferWindowRegistry::rowOf(const monitor::FoundLink &link)
{
    FoundLinksListWindow::Row row;
    row.texts = monitor::foundLinkRow(link);
    row.canDownload = canDownload(link.offer, &row.whyNoDownload);
    row.canPlay = canPlay(link.offer);
    return row;
}

void OfferWindowRegistry::showList()
{
    if (!list_) {
        // Because the list deletes itself on close, list_ becomes null. The next showList then
        // builds a fresh list from the whole history.
        list_ = new FoundLinksListWindow;
        list_->setAttribute(Qt::WA_DeleteOnClose);
        // In the middle of the work area, wherever the desktop would put it.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect place(QPoint(), list_->size());
            place.moveCenter(screen->availableGeometry().center());
            list_->move(place.topLeft());
        }
        for (const monitor::FoundLink &link : history_.links())
            list_->addNewest(rowOf(link));
        FoundLinksListWindow *list = list_;
        // The signal's argument is how many of the oldest entries the history dropped. The list
        // drops as many rows and then appends the newest, so row i keeps matching history entry i.
        connect(&history_, &monitor::FoundLinkHistory::added, list, [this, list](int dropped) {
            list->dropOldest(dropped);
            list->addNewest(rowOf(history_.links().back()));
        });
        connect(&history_, &monitor::FoundLinkHistory::changed, list, [this, list](int index) {
            list->setRow(index, rowOf(history_.links()[static_cast<std::size_t>(index)]));
        });
        // The list and the history count alike; a choice is used at once,
        // before any new link can move it.
        const auto offerAt = [this](int index) { return history_.links()[static_cast<std::size_t>(index)].offer; };
        connect(list, &FoundLinksListWindow::downloadAsked, this,
                [this, offerAt](int index) { downloadOffer(offerAt(index), downloads_, config_); });
        connect(list, &FoundLinksListWindow::playAsked, this, [this, list, offerAt](int index) {
            const monitor::LinkOffer offer = offerAt(index);
            // Play refuses anything that is not a web address, warning over the list before any
            // play address is built.
            if (!downloads::isWebAddress(offerLink(offer))) {
                desktop::MessageBox::show(
                    list, {"Play only opens http:// and https:// addresses; this link is neither.", "Error",
                           desktop::MessageBox::Icon::Exclamation, desktop::MessageBox::Buttons::Ok});
                return;
            }
            playOffer(offer, playAddress(offer, offerLink(offer), config_), config_, own_);
        });
        connect(list, &FoundLinksListWindow::copyAsked, this,
                [offerAt](int index) { QGuiApplication::clipboard()->setText(offerLink(offerAt(index))); });
    }
    list_->show();
    list_->raise();
    list_->activateWindow();
}

} // namespace clipsnare
