#include "browser/browser_session.h"

#include "config/setting_keys.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>

namespace browser {

namespace {
constexpr int kWatchMs = 500;
} // namespace

BrowserSession::BrowserSession(QObject *parent) : QObject(parent)
{
    watch_.setInterval(kWatchMs);
    connect(&watch_, &QTimer::timeout, this, [this] {
        if (running())
            return;
        watch_.stop();
        pid_ = 0;
        restore();
        emit ended();
    });
}

BrowserSession::~BrowserSession()
{
    restore();
}

bool BrowserSession::running() const
{
    return pid_ > 0 && (::kill(static_cast<pid_t>(pid_), 0) == 0 || errno == EPERM);
}

bool BrowserSession::start(const Browser &browser, QString *why)
{
    if (running()) {
        *why = QStringLiteral("%1 runs already").arg(browser.name);
        return false;
    }
    const QString keyLog = newKeyLogFile(why);
    if (keyLog.isEmpty())
        return false;
    const Launch launch = launchWithKeyLog(browser, keyLog);
    QProcess process;
    process.setProcessEnvironment(launch.environment);
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    // The browser's own output is not the program's.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        *why = QStringLiteral("%1 could not be started (%2)").arg(browser.name, process.errorString());
        QFile::remove(keyLog);
        return false;
    }
    pid_ = pid;
    watch_.start();
    if (!holding_)
        previous_ = config::ReadSetting(config::SettingKey::KeyLogFile);
    holding_ = true;
    keyLog_ = keyLog;
    config::WriteSetting(config::SettingKey::KeyLogFile, keyLog_);
    return true;
}

void BrowserSession::restore()
{
    if (!holding_)
        return;
    holding_ = false;
    // Only when the setting still names this start's key log: the user may
    // have set another meanwhile.
    if (config::ReadSetting(config::SettingKey::KeyLogFile) == keyLog_)
        config::WriteSetting(config::SettingKey::KeyLogFile, previous_);
    QFile::remove(keyLog_);
    keyLog_.clear();
}

} // namespace browser
