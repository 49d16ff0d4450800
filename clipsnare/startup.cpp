#include "clipsnare/startup.h"

#include "config/setting_keys.h"
#include "config/settings_store.h"
#include "platform/message_box.h"
#include "platform/shell.h"

#include <QDateTime>

StartKind startKind(const QStringList &arguments)
{
    if (SettingBoolean(ReadSetting(SettingKey::FirstOpen), false))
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
        MessageBox::show(nullptr, {"Please Restart Clipsnare After The Internet Connection Autodetection Setup...",
                                   "Clipsnare", MessageBox::Icon::Information, MessageBox::Buttons::Ok});
        QString why;
        if (!Shell::startProgram(programFolder + "/linkseek", {}, &why)) {
            MessageBox::show(nullptr, {"linkseek cannot be started: " + why
                                           + "\n\nChoose your adapter in the main window instead.",
                                       "Clipsnare", MessageBox::Icon::Exclamation, MessageBox::Buttons::Ok});
            return StartNext::MainWindow;
        }
        WriteSetting(SettingKey::FirstOpen, BooleanText(false));
        return StartNext::End;
    }
    case StartKind::MediaLibraryOnly:
        WriteSetting(SettingKey::MLFirstOpen, BooleanText(false));
        WriteSetting(SettingKey::MLLastOpen, nowText());
        return StartNext::MediaLibrary;
    case StartKind::Normal:
        break;
    }
    WriteSetting(SettingKey::FirstOpen, BooleanText(false));
    WriteSetting(SettingKey::LastOpen, nowText());
    return StartNext::MainWindow;
}
