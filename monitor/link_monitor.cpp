/*
 * Runs batches of request texts through the site rules, refreshing the stored switches before each
 * text, and turns the deployment config into the rules' host patterns.
 */
#include "monitor/link_monitor.h"

#include "config/setting_keys.h"
#include "config/settings_store.h"
#include "numbers/lenient_number.h"

void StoredSwitches::refresh()
{
    const quint64 generation = settingsGeneration();
    // The store is read again when it has never been read, when its generation has changed, or
    // when kLookIntervalMs has passed since the last read.
    if (lastLook_.isValid() && generation == generation_ && lastLook_.elapsed() < kLookIntervalMs)
        return;
    lastLook_.start();
    generation_ = generation;
    static const QString application = QString::fromLatin1(settingKeyInfo(SettingKey::MonitorFlv).application);
    const SettingsSnapshot store(application);
    flv_ = leadingNumber(store.value(SettingKey::MonitorFlv));
    useForce_ = leadingNumber(store.value(SettingKey::UseForce));
    mp3_ = leadingNumber(store.value(SettingKey::MonitorMp3));
}

SitePatterns sitePatternsFrom(const DeploymentConfig &config)
{
    SitePatterns p;
    // Slot 0 is left empty because rule numbers start at 1, and each rule reads the pattern with
    // its own number.
    for (std::size_t n = 1; n < p.rules.size(); ++n)
        p.rules[n] = config.rules[n].toLatin1().toStdString();
    p.rule7Label = config.rule7Label.toStdString();
    p.rule10Label = config.rule10Label.toStdString();
    return p;
}

LinkMonitor::LinkMonitor(const RuleTable &rules, StoredSwitches &switches, FoundLinkRegistry &registry,
                         QObject *parent)
    : QObject(parent), rules_(rules), switches_(switches), registry_(registry)
{
}

void LinkMonitor::processRequestTexts(const RequestBatch &texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i) {
        switches_.refresh();
        ::processRequestText(texts.at(i), rules_, switches_, registry_);
    }
}
