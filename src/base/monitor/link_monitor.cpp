#include "monitor/link_monitor.h"

#include "config/setting_keys.h"
#include "config/settings_store.h"
#include "numbers/lenient_number.h"

namespace monitor {

void StoredSwitches::refresh()
{
    const quint64 generation = config::settingsGeneration();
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
}

LinkMonitor::LinkMonitor(const rules::RuleTable &rules, StoredSwitches &switches, FoundLinkRegistry &registry,
                         QObject *parent)
    : QObject(parent), rules_(rules), switches_(switches), registry_(registry)
{
}

void LinkMonitor::processRequestTexts(const RequestBatch &texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i) {
        switches_.refresh();
        rules::processRequestText(texts.at(i), rules_, switches_, registry_, texts.schemeAt(i));
    }
}

} // namespace monitor
