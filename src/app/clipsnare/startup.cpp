#include "clipsnare/startup.h"

#include "config/setting_keys.h"
#include "config/settings_store.h"
#include "desktop/message_box.h"
#include "desktop/shell.h"

#include <QDateTime>

namespace clipsnare {

StartKind startKind(const QStringList &arguments)
{
    if (config::SettingBoolean(config::ReadSetting(config::SettingKey::FirstOpen), false))
        return StartKind::FirstStart;
    return arguments.join(' ') == "-mlstart" ? StartKind::MediaLibraryOnly : StartKind::Normal;
}

QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

StartNext runStartUp(const QStringList &arguments, const QString &programFolder)
{
    switch (startKind(arguments)) {
    case StartKind::FirstStart: {
        desktop::MessageBox::show(
            nullptr, {"Please Restart Clipsnare After The Internet Connection Autodetection Setup...", "Clipsnare",
                      desktop::MessageBox::Icon::Information, desktop::MessageBox::Buttons::Ok});
        QString why;
        if (!desktop::Shell::startProgram(programFolder + "/linkseek", {}, &why)) {
            desktop::MessageBox::show(
                nullptr, {"linkseek cannot be started: " + why + "\n\nChoose your adapter in the main window instead.",
                          "Clipsnare", desktop::MessageBox::Icon::Exclamation, desktop::MessageBox::Buttons::Ok});
            return StartNext::MainWindow;
        }
        config::WriteSetting(config::SettingKey::FirstOpen, config::BooleanText(false));
        return StartNext::End;
    }
    case StartKind::MediaLibraryOnly:
        config::WriteSetting(config::SettingKey::MLFirstOpen, config::BooleanText(false));
        config::WriteSetting(config::SettingKey::MLLastOpen, nowText());
        return StartNext::MediaLibrary;
    case StartKind::Normal:
        break;
    }
    config::WriteSetting(config::SettingKey::FirstOpen, config::BooleanText(false));
    config::WriteSetting(config::SettingKey::LastOpen, nowText());
    return StartNext::MainWindow;
}

} // namespace clipsnare
