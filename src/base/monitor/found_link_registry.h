// The monitor's output port: the found-link windows (or whatever stands in
// for them), as the monitor sees them.
#pragma once

#include "monitor/link_offer.h"

#include <string>

namespace monitor {

// The found-link windows, as the monitor sees them.
class FoundLinkRegistry {
public:
    virtual ~FoundLinkRegistry() = default;
    // True when a window that is still open shows exactly this link.
    virtual bool isOpen(const std::string &link) const = 0;
    virtual void open(const LinkOffer &offer) = 0;
    // What became known later of an offer made before (see LinkOffer::update).
    virtual void update(const LinkOffer &offer) { (void)offer; }
};

enum class OfferResult { Opened, AlreadyOpen };

inline OfferResult OfferFoundLink(FoundLinkRegistry &registry, const LinkOffer &offer)
{
    if (registry.isOpen(offer.link))
        return OfferResult::AlreadyOpen;
    registry.open(offer);
    return OfferResult::Opened;
}

} // namespace monitor
