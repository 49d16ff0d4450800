// linkseek's window: tries the adapters one after the other with a web
// request of its own, and stores the first that carries web traffic and that
// the user accepts as clipsnare's default adapter.
#pragma once

#include "capture/adapter_list.h"
#include "config/deployment_config.h"
#include "linkseek/adapter_listener.h"

#include <QThread>
#include <QWidget>

namespace controls {
class Button;
}
namespace capture {
class Pktwell;
}
class QFrame;
class QLabel;
class QLineEdit;
class QTimer;

namespace linkseek {

class AdapterSearchWindow : public QWidget {
    Q_OBJECT
public:
    AdapterSearchWindow(capture::Pktwell &library, const config::DeploymentConfig &config, QWidget *parent = nullptr);
    ~AdapterSearchWindow() override;

    // The adapter tried now (counted from 0 in the list).
    int adapterCursor() const { return adapterCursor_; }
    bool isScanning() const { return scanning_; }
    // The listening in progress, for its flags.
    const AdapterListener &listener() const { return listener_; }

    void startSearch(); // "Start"

    // The time per adapter the timeout text gives, in milliseconds: its
    // leading number of seconds; 0 waits until traffic comes.
    static int timeoutMs(const QString &text);

signals:
    // The window has closed and the capture library is terminated: the
    // program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *adapterCaption_, *adapterText_, *timeoutCaption_, *secondsCaption_, *statusCaption_, *statusText_;
    QLineEdit *timeoutText_;
    controls::Button *startButton_;
    controls::Button *closeButton_;
    QTimer *trafficTimer_;
    QLabel *icon_;
    QFrame *line_;
    int adapterCursor_ = 0;

    void nextAdapter();
    void listenOn(int index);
    void makeTraffic();
    void onListened(bool found, bool opened, const QString &error);
    void finishScan();
    void finishClosing();

    capture::Pktwell &library_;
    config::DeploymentConfig config_;
    AdapterListener listener_;
    QThread worker_;
    std::vector<capture::Adapter> adapters_;
    bool scanning_ = false;
    bool anyOpened_ = false;
    QString lastOpenError_;
    bool searchAnswered_ = false; // the search host answered a request of the scan
    QString searchFailure_; // why it did not, the last time
    bool closing_ = false;
    bool closed_ = false;
};

} // namespace linkseek
