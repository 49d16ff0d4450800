// One captured frame through everything the monitor does with it: its text,
// the request search (both ways must agree), the own-traffic screen and the
// whole rule table with every switch on.
#include "config/deployment_config.h"
#include "decoding/frame_text.h"
#include "rules/site_patterns.h"
#include "rules/site_rules.h"
#include "traffic/get_search.h"
#include "traffic/request_text.h"

#include <cstdlib>
#include <set>

namespace {

// Remembers the links it was offered, as the windows would, up to a bound.
class Registry : public monitor::FoundLinkRegistry {
public:
    bool isOpen(const std::string &link) const override { return links_.contains(link); }
    void open(const monitor::LinkOffer &offer) override
    {
        if (links_.size() < 1000)
            links_.insert(offer.link);
    }

private:
    std::set<std::string> links_;
};

class AllOn : public rules::MonitorSwitches {
    double flv() override { return 1; }
    double useForce() override { return 1; }
    double mp3() override { return 1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const rules::RuleTable rules(rules::sitePatternsFrom(config::DeploymentConfig::builtIn()));
    static Registry registry;
    static AllOn switches;

    const decoding::ByteView frame(data, size);
    const std::string whole = decoding::FrameToText(frame);
    if (whole.size() > size)
        std::abort();
    static const std::vector<traffic::GetSearch> ways = traffic::getSearchesOnThisProcessor();
    for (const traffic::GetSearch &way : ways)
        if (way.find(frame) != ways.front().find(frame))
            std::abort();
    std::string text;
    static const traffic::OwnHost updateServer = traffic::OwnHost::from("update.vexlund.com");
    // Every link type the capture gives reads the same bytes its own way.
    for (const int linkType : {decoding::linktype::Ethernet, decoding::linktype::LinuxCooked,
                               decoding::linktype::LinuxCooked2, decoding::linktype::Raw}) {
        if (traffic::requestTextOf(frame, linkType, updateServer, text))
            rules::processRequestText(text, rules, switches, registry);
    }
    return 0;
}
