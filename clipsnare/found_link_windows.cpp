/*
 * Decides, for each offered link, whether a Form1 opens now or the offer queues, and picks each
 * new window's screen slot. open() shows a window at once only while fewer than kMostOpen windows
 * are visible and nothing waits, so queued links keep their order. show() fills the lowest free
 * slot. A window's destruction, delivered queued, drains the queue through showWaiting(), which
 * emits waitingChanged only when something was shown.
 */
#include "clipsnare/found_link_windows.h"

#include <QSet>

#include <algorithm>

namespace clipsnare {

FoundLinkWindows::FoundLinkWindows(DownloadWindows &downloads, config::DeploymentConfig config)
    : downloads_(downloads), config_(std::move(config))
{
}

bool FoundLinkWindows::isOpen(const std::string &link) const
{
    for (const QPointer<Form1> &window : FoundLinks)
        if (window && window->isVisible() && window->offer().link == link)
            return true;
    // A link still in the queue counts as open too.
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [&](const rules::LinkOffer &offer) { return offer.link == link; });
}

int FoundLinkWindows::openWindows() const
{
    return static_cast<int>(
        std::count_if(FoundLinks.begin(), FoundLinks.end(), [](const QPointer<Form1> &w) { return w && w->isVisible(); }));
}

void FoundLinkWindows::open(const rules::LinkOffer &offer)
{
    // Checking waiting_ as well keeps a new link from jumping ahead of older queued ones.
    if (openWindows() < kMostOpen && waiting_.empty()) {
        show(offer);
        return;
    }
    if (static_cast<int>(waiting_.size()) >= kMostWaiting)
        waiting_.pop_front(); // the oldest waiting link goes
    waiting_.push_back(offer);
    emit waitingChanged(waiting());
}

void FoundLinkWindows::show(const rules::LinkOffer &offer)
{
    auto *window = new Form1(downloads_, config_);
    // The lowest place no open window stands in: a new link is never hidden
    // under an older one.
    QSet<int> taken;
    for (const QPointer<Form1> &w : FoundLinks)
        if (w && w->isVisible())
            taken.insert(w->slot());
    int slot = 0;
    // Example: visible windows in slots 0, 1 and 3 give slot 2.
    while (taken.contains(slot))
        ++slot;
    window->placeAt(slot);
    FoundLinks.append(window);
    // A window that goes makes room for the oldest waiting link.
    connect(window, &QObject::destroyed, this, &FoundLinkWindows::showWaiting, Qt::QueuedConnection);
    window->showOffer(offer);
}

void FoundLinkWindows::showWaiting()
{
    bool shown = false;
    while (!waiting_.empty() && openWindows() < kMostOpen) {
        const rules::LinkOffer next = waiting_.front();
        waiting_.pop_front();
        show(next);
        shown = true;
    }
    if (shown)
        emit waitingChanged(waiting());
}

} // namespace clipsnare
