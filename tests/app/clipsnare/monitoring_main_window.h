// For the desktop checks that watch real traffic: the main window with lo
// as its stored adapter, shown, and monitoring started as a user starts it
// ("OK,Hide" with the mouse).
#pragma once

#include "capture/pktwell_loader.h"
#include "clipsnare/main_window.h"
#include "config/deployment_config.h"
#include "config/setting_keys.h"
#include "monitor/capture_session.h"
#include "support/controls.h"
#include "support/loopback_adapter.h"
#include "support/own_connections.h"
#include "support/wait.h"

#include <QComboBox>
#include <QTest>

#include <memory>

namespace testsupport {

struct MonitoringMainWindow {
    capture::Pktwell library;
    config::OwnConnections &own = testsupport::ownConnections();
    std::unique_ptr<clipsnare::MainWindow> window;
    int lo = -1;
    bool closed = false;

    // False with the reason when lo cannot be found or monitoring does not start.
    bool start(std::string &why)
    {
        {
            capture::Pktwell probe;
            lo = loopbackAdapter(probe);
            probe.terminate();
        }
        if (lo < 0)
            return why = "no loopback adapter", false;
        config::WriteSetting(config::SettingKey::DefaultAdapter, QString::number(lo + 1));
        config::WriteSetting(config::SettingKey::FirstOpen, "False");
        config::DeploymentConfig deployment = config::DeploymentConfig::builtIn();
        deployment.updateHost = "localhost:1";
        window = std::make_unique<clipsnare::MainWindow>(library, own, deployment);
        QObject::connect(window.get(), &clipsnare::MainWindow::closed, [this] { closed = true; });
        if (!window->load())
            return why = "the main window did not load", false;
        window->show();
        if (testsupport::child<QComboBox>(window, "Combo1")->currentIndex() != lo)
            return why = "lo is not the chosen adapter", false;
        QTest::mouseClick(testsupport::child<controls::Button>(window, "y"), Qt::LeftButton);
        if (!waitUntil([&] { return window->session()->isCapturing(); }, 5000))
            return why = "monitoring did not start", false;
        return true;
    }

    // Closes the window as the user would, and waits for the capture to end.
    void close()
    {
        window->close();
        waitUntil([&] { return closed; }, 5000);
    }
};

} // namespace testsupport
