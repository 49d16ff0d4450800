/*
 * Starts a browser with a fresh key log file and points the KeyLogFile setting at that file while
 * the browser runs. The setting's earlier value is saved at start and put back by restore. restore
 * runs when the process finishes and again from the destructor; holding_ makes the second call do
 * nothing.
 */
#include "browser/browser_session.h"

#include "config/setting_keys.h"

#include <QFile>

namespace browser {

BrowserSession::~BrowserSession()
{
    if (process_) {
        // Disconnecting first stops the finished handler, which captures this, from running after
        // the session is gone. The unparented QProcess then deletes itself once the browser exits.
        process_->disconnect(this);
        // The user's browser is not ours to end.
        process_->setParent(nullptr);
        QObject::connect(process_, &QProcess::finished, process_, &QObject::deleteLater);
    }
    restore();
}

bool BrowserSession::start(const Browser &browser, QString *why)
{
    if (running()) {
        *why = QStringLiteral("%1 runs already").arg(browser.name);
        return false;
    }
    // An empty path is treated as a failed start.
    const QString keyLog = newKeyLogFile(why);
    if (keyLog.isEmpty())
        return false;
    const Launch launch = launchWithKeyLog(browser, keyLog);
    // Deleting a null process_ on the first start does nothing.
    delete process_;
    process_ = new QProcess(this);
    process_->setProcessEnvironment(launch.environment);
    process_->setProgram(launch.program);
    process_->setArguments(launch.arguments);
    // The browser's own output is not the program's.
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    connect(process_, &QProcess::finished, this, [this] {
        restore();
        emit ended();
    });
    process_->start();
    // The wait lasts up to 10 seconds. On failure the new key log is removed and the setting is
    // never touched.
    if (!process_->waitForStarted(10000)) {
        *why = QStringLiteral("%1 could not be started (%2)").arg(browser.name, process_->errorString());
        QFile::remove(keyLog);
        return false;
    }
    // previous_ is read only when no key log is held, so it keeps the value the user had before
    // this session.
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
    // The key log is removed even when the setting was left alone.
    QFile::remove(keyLog_);
    keyLog_.clear();
}

} // namespace browser
