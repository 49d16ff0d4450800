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

class Form3 : public QWidget {
    Q_OBJECT
public:
    Form3(capture::Pktwell &library, const config::DeploymentConfig &config, QWidget *parent = nullptr);
    ~Form3() override;

    // Controls, by their names in the window's design.
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QLineEdit *Text1;
    controls::Button *Button1;
    controls::Button *Button3;
    QTimer *Timer1;
    QLabel *Image1;
    QFrame *Line1;

    int AdapterCursor = 0;
    bool isScanning() const { return scanning_; }
    // The listening in progress, for its flags.
    const AdapterListener &listener() const { return listener_; }

    void Button1_Click();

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
    bool closing_ = false;
    bool closed_ = false;
};

} // namespace linkseek
