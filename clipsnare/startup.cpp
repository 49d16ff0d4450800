/*
 * Chooses what the program does at launch from a stored first-open flag and the command line, and
 * records the launch in settings. A first start shows a restart notice and hands over to linkseek,
 * clearing the flag only if linkseek started. A library-only start stamps the library's open time.
 * Every other start clears the flag and stamps the main open time.
 */
#include "clipsnare/startup.h"

#include "config/setting_keys.h"
#include "config/settings_store.h"
#include "platform/message_box.h"
#include "platform/shell.h"

#include <QDateTime>

namespace clipsnare {

StartKind startKind(const QStringList &arguments)
{
    if (config::SettingBoolean(config::ReadSetting(config::SettingKey::FirstOpen), false))
        return StartKind::FirstStart;
    // The arguments joined by spaces must equal "-mlstart" exactly, so any extra argument gives a
    // normal start.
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
        platform::MessageBox::show(
            nullptr, {"Please Restart Clipsnare After The Internet Connection Autodetection Setup...", "Clipsnare",
                      platform::MessageBox::Icon::Information, platform::MessageBox::Buttons::Ok});
        QString why;
        if (!platform::Shell::startProgram(programFolder + "/linkseek", {}, &why)) {
            platform::MessageBox::show(
                nullptr, {"linkseek cannot be started: " + why + "\n\nChoose your adapter in the main window instead.",
                          "Clipsnare", platform::MessageBox::Icon::Exclamation, platform::MessageBox::Buttons::Ok});
            // The first-open flag is left set, so the next launch tries linkseek again, while this
            // run goes on to the main window.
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
