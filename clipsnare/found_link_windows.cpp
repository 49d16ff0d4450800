#include "clipsnare/found_link_windows.h"

#include <QSet>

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
    return false;
}

void FoundLinkWindows::open(const rules::LinkOffer &offer)
{
    auto *window = new Form1(downloads_, config_);
    // The lowest place no open window stands in: a new link is never hidden
    // under an older one.
    QSet<int> taken;
    for (const QPointer<Form1> &w : FoundLinks)
        if (w && w->isVisible())
            taken.insert(w->slot());
    int slot = 0;
    while (taken.contains(slot))
        ++slot;
    window->placeAt(slot);
    FoundLinks.append(window);
    window->showOffer(offer);
}

} // namespace clipsnare
