// The found-link windows as the monitor's registry: a link is open while a
// window that shows it is open.
#pragma once

#include "clipsnare/form1.h"
#include "rules/link_offer.h"

#include <QList>
#include <QPointer>

namespace clipsnare {

class FoundLinkWindows : public rules::FoundLinkRegistry {
public:
    FoundLinkWindows(DownloadWindows &downloads, config::DeploymentConfig config);

    bool isOpen(const std::string &link) const override;
    void open(const rules::LinkOffer &offer) override;

    // Every window opened, oldest first; a closed one stays as an empty entry.
    QList<QPointer<Form1>> FoundLinks;

private:
    DownloadWindows &downloads_;
    config::DeploymentConfig config_;
};

} // namespace clipsnare
