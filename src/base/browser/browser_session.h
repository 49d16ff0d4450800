// One start of the user's browser with a key log: the key log file made for
// it, the Key Log setting pointing at that file while the browser runs (a
// key log the user set earlier comes back once it has ended), and the file
// removed then. The monitor reads the setting at each start.
#pragma once

#include "browser/browser_launcher.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace browser {

class BrowserSession : public QObject {
    Q_OBJECT
public:
    explicit BrowserSession(QObject *parent = nullptr);
    // The setting is given back; the browser itself, the user's, runs on.
    ~BrowserSession() override;

    // False (with the reason) when no key log can be made or the browser
    // does not start.
    bool start(const Browser &browser, QString *why);
    bool running() const;
    const QString &keyLog() const { return keyLog_; }

signals:
    // The browser started by start() has ended; the setting is given back.
    void ended();

private:
    void restore();

    // Started detached: the user's browser outlives the program. Its end is
    // seen by looking at its process now and then.
    qint64 pid_ = 0;
    QTimer watch_;
    QString keyLog_;
    QString previous_;
    bool holding_ = false;
};

} // namespace browser
