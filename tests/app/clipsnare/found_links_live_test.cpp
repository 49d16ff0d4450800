// End to end in one process: the monitor capturing on lo, with the
// found-link windows as its registry, a plain client's request, the probe and
// a download through "Download".
#include "clipsnare/download_window.h"
#include "clipsnare/offer_window_registry.h"
#include "controls/button.h"
#include "desktop/file_dialogs.h"
#include "desktop/message_box.h"
#include "monitor/capture_session.h"
#include "support/controls.h"
#include "support/loopback.h"
#include "support/loopback_adapter.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/scripted_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace clipsnare;
using testsupport::ScriptedServer;
using testsupport::Step;
using testsupport::waitUntil;

TEST(FoundLinksLive, CapturedLinkOpensAWindowThatProbesAndDownloads)
{
    QTemporaryDir dir;
    QString saveAs = dir.filePath("saved.flv");
    desktop::FileDialogs::setAnswerer([&](const desktop::FileDialogs::Settings &) { return saveAs; });
    std::vector<QString> boxes;
    desktop::MessageBox::setAnswerer([&](const desktop::MessageBox::Request &r) {
        boxes.push_back(r.text);
        return desktop::MessageBox::Answer::Ok;
    });

    QByteArray body(300000, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i % 251);
    ScriptedServer server(
        {{Step::send("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body)}});

    capture::Pktwell library;
    const int16_t lo = testsupport::loopbackAdapter(library);
    ASSERT_GE(lo, 0) << library.errorDescription();

    const config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    config::OwnConnections &own = testsupport::ownConnections();
    DownloadWindows downloads(own);
    OfferWindowRegistry registry(downloads, own, config);
    monitor::CaptureSession session(library, config, registry, own);
    ASSERT_TRUE(session.selectAdapter(monitor::AdapterChoice::byIndex(lo), capture::listAdapters(library).value()));
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(waitUntil([&] { return session.isCapturing(); }, 5000));

    const std::string path = "/e2e-" + testsupport::uniqueToken() + ".flv";
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\n\r\n";
    const QString link = QString::fromStdString("http://" + host + path);

    // Other tests may make traffic on lo meanwhile: only this link's windows count.
    auto windowsFor = [&] {
        QList<QPointer<LinkOfferWindow>> mine;
        for (const QPointer<LinkOfferWindow> &w : registry.windows())
            if (w && w->link() == link)
                mine << w;
        return mine;
    };
    // Under a loaded machine the kernel may drop a frame on lo before the
    // capture reads it, and other tests' links on lo open windows here too
    // (under the sanitizers each takes a while): the request is sent again
    // until its window shows.
    auto sendUntilShown = [&] {
        for (int attempt = 0; attempt < 60 && windowsFor().empty(); ++attempt) {
            testsupport::sendTcp(server.port(), request);
            waitUntil([&] { return !windowsFor().empty(); }, 500);
        }
        return windowsFor().size() == 1;
    };
    ASSERT_TRUE(sendUntilShown());
    QPointer<LinkOfferWindow> window = windowsFor()[0];
    ASSERT_TRUE(window);
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(window, "sitename")->text(), "Forced Mode !");
    EXPECT_EQ(window->link(), link);

    ASSERT_TRUE(waitUntil(
        [&] { return window && testsupport::child<controls::Button>(window, "Button1")->isEnabled(); }, 10000));
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(window, "Label5")->text(), "292.969KB");

    // The same link while its window is open: no second window.
    testsupport::sendTcp(server.port(), request);
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(windowsFor().size(), 1);

    testsupport::child<controls::Button>(window, "Label1")->click();
    ASSERT_EQ(static_cast<int>(downloads.windows.size()), 1);
    DownloadWindow *download = downloads.windows[0].get();
    ASSERT_TRUE(waitUntil([&] { return download->client().finished(); }, 15000));
    EXPECT_EQ(download->client().state(), downloads::DownloadState::Done)
        << download->client().status().status.toStdString();
    QFile saved(saveAs);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), body);
    ASSERT_TRUE(waitUntil([&] { return window.isNull(); }, 2000));

    // Its window closed, the link opens a new one.
    ASSERT_TRUE(sendUntilShown());
    EXPECT_TRUE(boxes.empty());

    bool stopped = false;
    QObject::connect(&session, &monitor::CaptureSession::stopped, [&] { stopped = true; });
    session.stop();
    ASSERT_TRUE(waitUntil([&] { return stopped; }, 5000));
    EXPECT_TRUE(session.isStopped());
    library.terminate();
    for (const auto &w : registry.windows())
        if (w)
            w->close();
    desktop::FileDialogs::setAnswerer({});
    desktop::MessageBox::setAnswerer({});
}

} // namespace
