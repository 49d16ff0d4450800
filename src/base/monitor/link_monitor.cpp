/*
 * Reads the monitor switches from the settings store, with the caller's overrides on top. Each
 * request text of a batch goes to the site rules with the switches refreshed, and its frame time
 * is stamped on any link the rules open.
 */
#include "monitor/link_monitor.h"

#include "config/setting_keys.h"
#include "config/settings_store.h"
#include "numbers/lenient_number.h"

namespace monitor {

void StoredSwitches::setOverrides(const Overrides &overrides)
{
    overrides_ = overrides;
    // Invalidating the timer forces the refresh below to read the store at once.
    lastLook_.invalidate();
    refresh();
}

void StoredSwitches::applyOverrides()
{
    if (overrides_.streams)
        streams_ = *overrides_.streams ? 1 : 0;
    if (overrides_.media)
        media_ = *overrides_.media ? 1 : 0;
}

void StoredSwitches::refresh()
{
    // Ignoring the store sets every switch to 1 and skips the throttle, and the overrides may then
    // still turn streams or media off.
    if (overrides_.ignoreStore) {
        flv_ = useForce_ = mp3_ = streams_ = media_ = 1;
        applyOverrides();
        return;
    }
    const quint64 generation = config::settingsGeneration();
    // A look is skipped only when the settings generation is unchanged and less than 50 ms have
    // passed.
    if (lastLook_.isValid() && generation == generation_ && lastLook_.elapsed() < kLookIntervalMs)
        return;
    lastLook_.start();
    generation_ = generation;
    static const QString application =
        QString::fromLatin1(config::settingKeyInfo(config::SettingKey::MonitorFlv).application);
    const config::SettingsSnapshot store(application);
    flv_ = numbers::leadingNumber(store.value(config::SettingKey::MonitorFlv));
    useForce_ = numbers::leadingNumber(store.value(config::SettingKey::UseForce));
    mp3_ = numbers::leadingNumber(store.value(config::SettingKey::MonitorMp3));
    streams_ = numbers::leadingNumber(store.value(config::SettingKey::MonitorStreams));
    media_ = numbers::leadingNumber(store.value(config::SettingKey::MonitorMedia));
    applyOverrides();
}

LinkMonitor::LinkMonitor(const rules::RuleTable &rules, StoredSwitches &switches, FoundLinkRegistry &registry,
                         QObject *parent)
    : QObject(parent), rules_(rules), switches_(switches), stamping_(registry)
{
}

void LinkMonitor::Stamping::open(const LinkOffer &offer)
{
    // An offer that already carries a time, or a text that has none, passes on unchanged.
    if (offer.seenAt != 0 || seenAt == 0)
        return registry_.open(offer);
    LinkOffer stamped = offer;
    stamped.seenAt = seenAt;
    registry_.open(stamped);
}

void LinkMonitor::processRequestTexts(const RequestBatch &texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i) {
        switches_.refresh();
        stamping_.seenAt = texts.seenAt(i);
        rules::processRequestText(texts.at(i), rules_, switches_, stamping_, texts.schemeAt(i));
    }
}

} // namespace monitor
