// On a real desktop, the whole HTTPS path as a user meets it: "Start Browser
// For HTTPS Links" in the tray menu starts the default browser (here a
// stand-in entry for headless Chromium) with a key log; the browser opens an
// HTTPS page whose video is an FLV file; the found-link window comes up for
// the https link; Download saves it byte-identical (from a location that
// wants the page's cookie-less referer) and Play shows its picture.
#include "capture/pktwell_loader.h"
#include "clipsnare/download_window.h"
#include "clipsnare/link_offer_window.h"
#include "clipsnare/main_window.h"
#include "clipsnare/offer_window_registry.h"
#include "clipsnare/quick_play_window.h"
#include "config/setting_keys.h"
#include "controls/button.h"
#include "controls/tray_icon.h"
#include "desktop/file_dialogs.h"
#include "monitor/capture_session.h"
#include "monitoring_main_window.h"
#include "player/embedded_player.h"
#include "support/answered_seams.h"
#include "support/controls.h"
#include "support/desktop.h"
#include "support/loopback.h"
#include "support/loopback_adapter.h"
#include "support/nginx_server.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/test_certificates.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using testsupport::waitUntil;

class HttpsDesktop : public testing::Test, protected testsupport::AnsweredSeams {};

TEST_F(HttpsDesktop, BrowserFromTheMenuThenDownloadAndPlayOfAnHttpsLink)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    const QString chromium = QStandardPaths::findExecutable("chromium");
    CLIPSNARE_REQUIRE(testsupport::Tool::Chromium);
    testsupport::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    // The program trusts the test's authority the standard way; the
    // stand-in browser is told to accept the page.
    qputenv("SSL_CERT_FILE", certificates.authority().toUtf8());

    QTemporaryDir www, work;
    const QString token = QString::fromStdString(testsupport::uniqueToken());
    QDir().mkpath(www.filePath("media"));
    ASSERT_TRUE(QFile::copy(CLIPSNARE_FIXTURES "/clip.flv", www.filePath("media/" + token + ".flv")));
    QFile page(www.filePath(token + ".html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!doctype html><html><body><video src=\"/media/" + token.toUtf8()
               + ".flv\" preload=\"auto\" autoplay muted></video></body></html>");
    page.close();
    // The media location wants the page as referer, as a video host may.
    testsupport::NginxServer nginx(www.path(), certificates.good().certificate, certificates.good().key,
                                   "location /media/ { if ($http_referer = \"\") { return 403; } }");
    QString why;
    ASSERT_TRUE(nginx.start(&why)) << why.toStdString();
    const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(nginx.port());

    // The stand-in default browser: Chromium headless on the page. It
    // waits until monitoring has started again with the key log, as a
    // user's browser takes longer to show a page than monitoring to restart.
    const QString wrapper = work.filePath("chromium-stand-in");
    const QString restarted = work.filePath("monitoring-restarted");
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\ni=0\nwhile [ ! -e " + restarted
                  + " ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\nexec " + chromium
                  + " --headless=new --no-sandbox --disable-gpu "
                    "--ignore-certificate-errors --no-first-run --user-data-dir="
                  + work.filePath("profile")
                  + " --autoplay-policy=no-user-gesture-required --virtual-time-budget=4000 --dump-dom \"$@\" " + origin
                  + "/" + token + ".html\n")
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString data = work.filePath("data");
    QDir().mkpath(data + "/applications");
    QFile entry(data + "/applications/stand-in.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Stand-in Chromium\nExec=" + wrapper.toUtf8()
                + " %U\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    entry.close();
    qputenv("XDG_DATA_HOME", data.toUtf8());
    QFile mime(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/mimeapps.list");
    ASSERT_TRUE(mime.open(QIODevice::WriteOnly));
    mime.write(
        "[Default Applications]\nx-scheme-handler/http=stand-in.desktop\nx-scheme-handler/https=stand-in.desktop\n");
    mime.close();
    qputenv("XDG_RUNTIME_DIR", work.path().toUtf8());

    desktop::MessageBox::setAnswerer([this](const desktop::MessageBox::Request &r) {
        boxes.push_back(r);
        return r.buttons == desktop::MessageBox::Buttons::YesNo ? desktop::MessageBox::Answer::Yes
                                                                : desktop::MessageBox::Answer::Ok;
    });
    QString saveAs = work.filePath("saved.flv");
    desktop::FileDialogs::setAnswerer([&](const desktop::FileDialogs::Settings &) { return saveAs; });

    testsupport::MonitoringMainWindow monitoring;
    std::string notStarted;
    ASSERT_TRUE(monitoring.start(notStarted)) << notStarted;
    clipsnare::MainWindow &w = *monitoring.window;

    // The tray icon's menu, and the new item in it, with the mouse.
    w.onTrayMessage(controls::TrayIcon::kRightButtonUp);
    ASSERT_TRUE(waitUntil([&] { return testsupport::child<QMenu>(w, "mnumain")->isVisible(); }, 3000));
    waitUntil([] { return false; }, 300);
    testsupport::saveScreenshot(testsupport::grabScreen(), "https-tray-menu");
    bool restartedOnce = false;
    QObject::connect(w.session(), &monitor::CaptureSession::stopped, [&] { restartedOnce = true; });
    QTest::mouseClick(
        testsupport::child<QMenu>(w, "mnumain"), Qt::LeftButton, {},
        testsupport::child<QMenu>(w, "mnumain")->actionGeometry(testsupport::child<QAction>(w, "mnubrowser")).center());
    ASSERT_TRUE(waitUntil([&] { return !boxes.empty(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return restartedOnce && w.session()->isCapturing(); }, 15000))
        << "monitoring starts again with the key log";
    QFile(restarted).open(QIODevice::WriteOnly);
    EXPECT_EQ(boxes[0].title, "Start Browser For HTTPS Links");
    EXPECT_TRUE(boxes[0].text.startsWith("Start Stand-in Chromium with a key log?")) << boxes[0].text.toStdString();
    const QString keyLog = config::ReadSetting(config::SettingKey::KeyLogFile);
    EXPECT_TRUE(keyLog.startsWith(work.path())) << keyLog.toStdString();

    const QString link = origin + "/media/" + token + ".flv";
    QPointer<clipsnare::LinkOfferWindow> found;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QPointer<clipsnare::LinkOfferWindow> &f : w.foundLinks().windows())
                if (f && f->link() == link)
                    found = f;
            return !found.isNull();
        },
        30000))
        << "no window for " << link.toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return found && testsupport::child<controls::Button>(found, "Button1")->isEnabled(); }, 15000));
    waitUntil([] { return false; }, 500);
    testsupport::saveScreenshot(testsupport::grabScreen(), "https-found-link");
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(found, "sitename")->text(), "Forced Mode !");
    // The size probe asked with the page's referer, over verified TLS.
    ASSERT_TRUE(waitUntil(
        [&] { return found && testsupport::child<controls::ElidedLabel>(found, "Label5")->text() != "0KB"; }, 5000))
        << "no size";
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(found, "Label5")->text(), "153.448KB");

    // Play first: the found-link window stays while Quick Play runs.
    QTest::mouseClick(testsupport::child<controls::Button>(found, "Button1"), Qt::LeftButton);
    clipsnare::QuickPlayWindow *player = clipsnare::QuickPlayWindow::current();
    ASSERT_NE(player, nullptr);
    QString failure;
    QObject::connect(testsupport::child<player::EmbeddedPlayer>(player, "WebBrowser1"),
                     &player::EmbeddedPlayer::playbackFailed, [&](const QString &reason) { failure = reason; });
    ASSERT_TRUE(waitUntil(
        [&] { return testsupport::child<player::EmbeddedPlayer>(player, "WebBrowser1")->position() > 1.0; }, 20000))
        << "ready state " << testsupport::child<player::EmbeddedPlayer>(player, "WebBrowser1")->ReadyState() << ", "
        << failure.toStdString() << ", offer " << (found ? found->offer().replay.value_or("none") : "gone") << "\n"
        << nginx.requests().toStdString();
    const QImage screen = testsupport::grabScreen();
    const QString shot = testsupport::saveScreenshot(screen, "https-quickplay");
    const QRect video =
        testsupport::screenRect(testsupport::child<player::EmbeddedPlayer>(player, "WebBrowser1")->videoArea());
    EXPECT_GT(testsupport::drawnShare(screen, video, QColor(0, 0, 0)), 0.6) << shot.toStdString();
    player->close();

    ASSERT_TRUE(found);
    QTest::mouseClick(testsupport::child<controls::Button>(found, "Label1"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(saveAs); }, 20000)) << "the download is saved";
    QFile saved(saveAs), original(www.filePath("media/" + token + ".flv"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), original.readAll());

    monitoring.close();
    desktop::FileDialogs::setAnswerer({});
    qunsetenv("SSL_CERT_FILE");
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
