// Every value the three programs keep in the settings store, by name: its
// application, section, key and the reader's default. Call sites name the
// key; the texts live only in this table.
#pragma once

#include <QString>

namespace config {

enum class SettingKey {
    // clipsnare start-up
    FirstOpen, // "True" until the first start has run linkseek
    MLFirstOpen, // written by a media-library start, read by nobody
    LastOpen, // time of the last normal start, read by nobody
    MLLastOpen, // time of the last media-library start, read by nobody
    // shared by clipsnare, linkseek and clipsnare-cli
    DefaultAdapter, // 1-based adapter number, 0 for none
    DefaultAdapterName, // the same adapter's device name, "" for none
    // the monitoring switches, "1" or "0"
    MonitorFlv,
    MonitorMp3,
    UseForce,
    // "0" switches off the notice about video hosts reached over encrypted
    // connections
    EncryptedNotice,
    // the browser's key log the monitor decrypts the user's HTTPS with; ""
    // for none
    KeyLogFile,
    // "1" or "0": streams (HLS, DASH) and media files (MP4, WebM, M4A, ...)
    // recognised from their responses are offered
    MonitorStreams,
    MonitorMedia,
    // reelview
    PlayerStayOnTop,
    PlayerAssociate,
    PlayerTop, // window geometry in twips; empty default: the window's own
    PlayerLeft,
    PlayerHeight,
    PlayerWidth, // stays last: the table checks its length against it
};

struct SettingKeyInfo {
    SettingKey id;
    const char *application;
    const char *section;
    const char *key;
    const char *defaultText; // what a reader gets when the key is absent
};

const SettingKeyInfo &settingKeyInfo(SettingKey key);

// The stored text, or the table's default when the key is absent.
QString ReadSetting(SettingKey key);
// The stored text, or this default when the key is absent.
QString ReadSetting(SettingKey key, const QString &defaultText);
// The stored text (or the default) read as a number, leniently: "2x" reads 2,
// "abc" and "" read 0.
double ReadSettingNumber(SettingKey key);
void WriteSetting(SettingKey key, const QString &text);

// The 0-based adapter the stored default names ("VXL"/"Adapter"/"Default",
// 1-based, taken to the nearest integer), or -1 when it names none. Whether
// that adapter exists is for the caller to check.
int storedAdapterIndex();

} // namespace config
