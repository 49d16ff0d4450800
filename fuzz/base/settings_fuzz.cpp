// A settings file through the store's reader and the readers of the values
// the programs take numbers from.
#include "config/setting_keys.h"
#include "config/settings_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir home;
    static const bool ready = [] {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        return QDir().mkpath(home.filePath("vexlund"));
    }();
    if (!ready)
        std::abort();
    for (const config::SettingKey key :
         {config::SettingKey::DefaultAdapter, config::SettingKey::MonitorFlv, config::SettingKey::PlayerTop}) {
        const QString path = config::settingsFilePath(QString::fromLatin1(config::settingKeyInfo(key).application));
        // A new file each time (write, then rename), as the store's readers
        // expect from a writer.
        QFile file(path + ".new");
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
        file.close();
        QFile::remove(path);
        QFile::rename(path + ".new", path);
        config::ReadSetting(key);
        config::ReadSettingNumber(key);
    }
    config::storedAdapterIndex();
    return 0;
}
