// On a real desktop, today's media as a user meets it: headless Chromium,
// writing its key log, opens an HTTPS page (HTTP/2) that plays an HLS stream
// with hls.js, a DASH stream with dash.js and an MP4 in a <video>, all made
// by ffmpeg. Monitoring on lo with that key log brings up exactly one
// found-link window per stream, naming its kind, name, variant and duration,
// and none for a playlist, a segment or a range; the Found Links list,
// opened from the tray menu with the mouse, holds all three; Download on the
// DASH window saves one file with picture and sound; Play from the list
// plays the HLS stream in Quick Play.
#include "capture/pktwell_loader.h"
#include "clipsnare/found_links_list_window.h"
#include "clipsnare/link_offer_window.h"
#include "clipsnare/main_window.h"
#include "clipsnare/offer_window_registry.h"
#include "clipsnare/quick_play_window.h"
#include "clipsnare/stream_download_window.h"
#include "config/setting_keys.h"
#include "controls/button.h"
#include "controls/tray_icon.h"
#include "desktop/file_dialogs.h"
#include "monitor/capture_session.h"
#include "monitor/link_offer.h"
#include "monitoring_main_window.h"
#include "player/embedded_player.h"
#include "support/answered_seams.h"
#include "support/controls.h"
#include "support/desktop.h"
#include "support/loopback_adapter.h"
#include "support/media_streams.h"
#include "support/nginx_server.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/test_certificates.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

using testsupport::waitUntil;

class StreamsDesktop : public testing::Test, protected testsupport::AnsweredSeams {};

TEST_F(StreamsDesktop, ChromiumPlayingHlsDashAndMp4GivesOneWindowEachAndTheListHoldsThem)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    const QString chromium = QStandardPaths::findExecutable("chromium");
    CLIPSNARE_REQUIRE(testsupport::Tool::Chromium, testsupport::Tool::StreamPlayers);
    testsupport::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    // Quick Play trusts the test's authority the standard way.
    qputenv("SSL_CERT_FILE", certificates.authority().toUtf8());

    QTemporaryDir www, work;
    QString why;
    ASSERT_TRUE(testsupport::MediaStreams::make(www.path(), &why)) << why.toStdString();
    ASSERT_TRUE(testsupport::MediaStreams::writePlayerPage(www.path(), "page.html", &why)) << why.toStdString();
    testsupport::NginxServer nginx(www.path(), certificates.good().certificate, certificates.good().key,
                                   testsupport::MediaStreams::nginxLocations());
    ASSERT_TRUE(nginx.start(&why)) << why.toStdString();
    const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(nginx.port());

    const QString keyLog = work.filePath("keys.log");
    config::WriteSetting(config::SettingKey::KeyLogFile, keyLog);
    testsupport::MonitoringMainWindow monitoring;
    std::string notStarted;
    ASSERT_TRUE(monitoring.start(notStarted)) << notStarted;
    clipsnare::MainWindow &w = *monitoring.window;

    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(chromium, {"--headless=new", "--no-sandbox", "--disable-gpu", "--ignore-certificate-errors",
                             "--no-first-run", "--user-data-dir=" + work.filePath("profile"),
                             "--ssl-key-log-file=" + keyLog, "--autoplay-policy=no-user-gesture-required",
                             "--virtual-time-budget=8000", "--dump-dom", origin + "/page.html"});
    ASSERT_TRUE(browser.waitForStarted());

    // Only this server's links count: nothing else should offer any, but
    // the desktop is shared with whatever else runs on lo.
    const QString ours = QStringLiteral(":%1/").arg(nginx.port());
    const auto ourWindows = [&] {
        QMap<QString, QPointer<clipsnare::LinkOfferWindow>> found;
        for (const QPointer<clipsnare::LinkOfferWindow> &f : w.foundLinks().windows())
            if (f && f->link().contains(ours))
                found.insert(f->link().mid(origin.size() + 1), f);
        return found;
    };
    const QStringList expected = {"clip.mp4", "dash/manifest.mpd", "hls/master.m3u8"};
    const bool each = waitUntil([&] { return ourWindows().keys() == expected; }, 40000);
    if (!each)
        browser.waitForFinished(60000);
    ASSERT_TRUE(each) << ourWindows().keys().join(',').toStdString() << "\n"
                      << nginx.requests().toStdString() << "\nthe page: " << browser.readAll().toStdString();
    ASSERT_TRUE(browser.state() == QProcess::NotRunning || browser.waitForFinished(60000));
    // The segments and ranges have all passed: still one window each.
    waitUntil([] { return false; }, 1500);
    auto windows = ourWindows();
    EXPECT_EQ(windows.keys(), expected);

    struct Shown {
        QString link, kind, name, sizeCaption, size;
        bool download;
    };
    const Shown shown[] = {
        {"hls/master.m3u8", "HLS Stream", "master.mp4 \u00b7 320x240, 133 kbit/s", "Duration : ", "0:06", true},
        {"dash/manifest.mpd", "DASH Stream", "manifest.mp4 \u00b7 320x240, 56 kbit/s", "Duration : ", "0:06", true},
        {"clip.mp4", "MP4 Video", "clip.mp4", "File Size : ", "", true},
    };
    for (const Shown &s : shown) {
        const QPointer<clipsnare::LinkOfferWindow> f = windows.value(s.link);
        ASSERT_TRUE(f) << s.link.toStdString();
        EXPECT_EQ(testsupport::child<controls::ElidedLabel>(f, "sitename")->text(), s.kind);
        EXPECT_EQ(testsupport::child<controls::ElidedLabel>(f, "fileName")->text(), s.name);
        EXPECT_EQ(testsupport::child<QLabel>(f, "Label4")->text(), s.sizeCaption);
        if (!s.size.isEmpty())
            EXPECT_EQ(testsupport::child<controls::ElidedLabel>(f, "Label5")->text(), s.size) << s.link.toStdString();
        else
            EXPECT_TRUE(testsupport::child<controls::ElidedLabel>(f, "Label5")->text().endsWith(" KB"))
                << testsupport::child<controls::ElidedLabel>(f, "Label5")->text().toStdString();
        EXPECT_EQ(testsupport::child<controls::Button>(f, "Label1")->isEnabled(), s.download) << s.link.toStdString();
        EXPECT_TRUE(testsupport::child<controls::Button>(f, "Button1")->isEnabled());
    }
    testsupport::saveScreenshot(testsupport::grabScreen(), "streams-found-link-windows");

    // Download on the DASH window: one file with picture and sound, as long
    // as the stream.
    QString saveAs = work.filePath("dash.mp4");
    desktop::FileDialogs::setAnswerer([&](const desktop::FileDialogs::Settings &settings) {
        EXPECT_EQ(settings.initialName, "manifest.mp4");
        return saveAs;
    });
    QTest::mouseClick(testsupport::child<controls::Button>(windows.value("dash/manifest.mpd"), "Label1"),
                      Qt::LeftButton);
    QPointer<clipsnare::StreamDownloadWindow> saving;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *s = qobject_cast<clipsnare::StreamDownloadWindow *>(top); s && s->isVisible())
                    saving = s;
            return saving && saving->saver().state() == streams::StreamSaver::State::Done;
        },
        30000))
        << (saving ? testsupport::child<QLabel>(saving, "status")->text().toStdString() : "no saving window");
    EXPECT_EQ(testsupport::child<controls::Button>(saving, "cancel")->text(), "Close");
    waitUntil([] { return false; }, 300);
    testsupport::saveScreenshot(testsupport::grabScreen(), "streams-saved");
    QProcess ffprobe;
    ffprobe.start("ffprobe",
                  {"-v", "error", "-show_entries", "stream=codec_type:format=duration", "-of", "csv=p=0", saveAs});
    ASSERT_TRUE(ffprobe.waitForFinished(30000));
    const QString probed = QString::fromUtf8(ffprobe.readAllStandardOutput()).simplified();
    EXPECT_TRUE(probed.startsWith("video audio 6.") || probed.startsWith("audio video 6.")) << probed.toStdString();
    QPointer<clipsnare::StreamDownloadWindow> closing = saving;
    QTest::mouseClick(testsupport::child<controls::Button>(saving, "cancel"), Qt::LeftButton);
    desktop::FileDialogs::setAnswerer({});
    ASSERT_TRUE(waitUntil([&] { return !closing || !closing->isVisible(); }, 5000));
    // A user's next click comes after the window manager has moved the focus
    // off the closed window; a menu that opened before that move (a loaded
    // machine delivers it late) would be closed by it.
    waitUntil([] { return false; }, 1000);

    // The Found Links list from the tray menu, with the mouse.
    w.onTrayMessage(controls::TrayIcon::kRightButtonUp);
    ASSERT_TRUE(waitUntil([&] { return testsupport::child<QMenu>(w, "mnumain")->isVisible(); }, 3000));
    waitUntil([] { return false; }, 300);
    testsupport::saveScreenshot(testsupport::grabScreen(), "streams-tray-menu");
    QTest::mouseClick(testsupport::child<QMenu>(w, "mnumain"), Qt::LeftButton, {},
                      testsupport::child<QMenu>(w, "mnumain")
                          ->actionGeometry(testsupport::child<QAction>(w, "mnufoundlinks"))
                          .center());
    ASSERT_TRUE(waitUntil([&] { return w.foundLinks().list() && w.foundLinks().list()->isVisible(); }, 5000));
    clipsnare::FoundLinksListWindow *list = w.foundLinks().list();
    QTreeWidget *rows = testsupport::child<QTreeWidget>(list, "list");
    // Row r, counted from the top, shows link count - 1 - r of the run.
    const auto &found = w.foundLinks().history().links();
    ASSERT_EQ(rows->topLevelItemCount(), static_cast<int>(found.size()));
    const auto isOurs = [&](int row) {
        return QString::fromStdString(found[found.size() - 1 - static_cast<std::size_t>(row)].offer.link)
            .contains(ours);
    };
    QStringList kinds;
    for (int i = 0; i < rows->topLevelItemCount(); ++i)
        if (isOurs(i))
            kinds << rows->topLevelItem(i)->text(1) + " " + rows->topLevelItem(i)->text(4);
    EXPECT_EQ(kinds.size(), 3) << kinds.join('|').toStdString();
    EXPECT_TRUE(kinds.contains("HLS Stream 0:06, 320x240, 133 kbit/s")) << kinds.join('|').toStdString();
    EXPECT_TRUE(kinds.contains("DASH Stream 0:06, 320x240, 56 kbit/s")) << kinds.join('|').toStdString();
    waitUntil([] { return false; }, 300);
    testsupport::saveScreenshot(testsupport::grabScreen(), "streams-found-links-list");

    // Copy Link, then Play, on the HLS row, chosen with the mouse.
    QTreeWidgetItem *hlsRow = nullptr;
    for (int i = 0; i < rows->topLevelItemCount(); ++i)
        if (rows->topLevelItem(i)->text(1) == "HLS Stream" && isOurs(i))
            hlsRow = rows->topLevelItem(i);
    ASSERT_NE(hlsRow, nullptr);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(hlsRow).center());
    ASSERT_TRUE(waitUntil([&] { return testsupport::child<controls::Button>(list, "play")->isEnabled(); }, 2000));
    EXPECT_TRUE(testsupport::child<controls::Button>(list, "download")->isEnabled());
    QTest::mouseClick(testsupport::child<controls::Button>(list, "copyLink"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), origin + "/hls/master.m3u8");
    QTest::mouseClick(testsupport::child<controls::Button>(list, "play"), Qt::LeftButton);
    clipsnare::QuickPlayWindow *player = clipsnare::QuickPlayWindow::current();
    ASSERT_NE(player, nullptr);
    QString failure;
    QObject::connect(testsupport::child<player::EmbeddedPlayer>(player, "WebBrowser1"),
                     &player::EmbeddedPlayer::playbackFailed, [&](const QString &reason) { failure = reason; });
    ASSERT_TRUE(waitUntil(
        [&] { return testsupport::child<player::EmbeddedPlayer>(player, "WebBrowser1")->position() > 1.0; }, 20000))
        << "ready state " << testsupport::child<player::EmbeddedPlayer>(player, "WebBrowser1")->ReadyState() << ", "
        << failure.toStdString();
    const QImage screen = testsupport::grabScreen();
    const QString shot = testsupport::saveScreenshot(screen, "streams-quickplay-hls");
    EXPECT_GT(
        testsupport::drawnShare(
            screen,
            testsupport::screenRect(testsupport::child<player::EmbeddedPlayer>(player, "WebBrowser1")->videoArea()),
            QColor(0, 0, 0)),
        0.6)
        << shot.toStdString();
    player->close();
    list->close();

    monitoring.close();
    qunsetenv("SSL_CERT_FILE");
}

// A live recording in the "Saving Stream" window: it says it records, Stop
// (the same button, with the mouse) ends it, and what arrived is saved; a
// segment the server no longer had is said as a gap.
TEST_F(StreamsDesktop, ALiveRecordingIsStoppedWithTheMouseAndKeepsWhatArrived)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    QTemporaryDir www, work;
    QString why;
    ASSERT_TRUE(testsupport::MediaStreams::make(www.path(), &why)) << why.toStdString();
    QDir().mkpath(www.filePath("live"));
    QFile playlist(www.filePath("live/index.m3u8"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\n../hls/s0.ts\n"
                   "#EXTINF:2.0,\ngone.ts\n#EXTINF:2.0,\n../hls/s1.ts\n");
    playlist.close();
    testsupport::NginxServer nginx(www.path(), {}, {}, testsupport::MediaStreams::nginxLocations());
    ASSERT_TRUE(nginx.start(&why)) << why.toStdString();

    QString saveAs = work.filePath("live.mp4");
    desktop::FileDialogs::setAnswerer([&](const desktop::FileDialogs::Settings &) { return saveAs; });
    monitor::LinkOffer offer;
    offer.link = QStringLiteral("http://127.0.0.1:%1/live/index.m3u8").arg(nginx.plainPort()).toStdString();
    offer.kind = "hls";
    offer.live = true;
    QPointer<clipsnare::StreamDownloadWindow> saving =
        new clipsnare::StreamDownloadWindow(testsupport::ownConnections());
    ASSERT_TRUE(saving->start(offer));
    desktop::FileDialogs::setAnswerer({});
    ASSERT_TRUE(waitUntil(
        [&] {
            return testsupport::child<QLabel>(saving, "status")
                ->text()
                .startsWith("Recording a live stream: 3 segments");
        },
        20000))
        << testsupport::child<QLabel>(saving, "status")->text().toStdString();
    waitUntil([] { return false; }, 300);
    testsupport::saveScreenshot(testsupport::grabScreen(), "streams-live-recording");

    QTest::mouseClick(testsupport::child<controls::Button>(saving, "cancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return saving->saver().state() == streams::StreamSaver::State::Done; }, 30000))
        << testsupport::child<QLabel>(saving, "status")->text().toStdString();
    // Two segments of two seconds each, and the gap between them said.
    EXPECT_TRUE(QRegularExpression("^Saved " + QRegularExpression::escape(saveAs)
                                   + R"( \(4\.\d s\); segments the server no longer had: 1$)")
                    .match(testsupport::child<QLabel>(saving, "status")->text())
                    .hasMatch())
        << testsupport::child<QLabel>(saving, "status")->text().toStdString();
    EXPECT_EQ(testsupport::child<controls::Button>(saving, "cancel")->text(), "Close");
    EXPECT_TRUE(testsupport::child<controls::Button>(saving, "openFolder")->isVisible());
    // The whole text is in the window, wrapped, and the window on the screen.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(saving->frameGeometry()));
    EXPECT_GE(testsupport::child<QLabel>(saving, "status")->height(),
              testsupport::child<QLabel>(saving, "status")
                  ->heightForWidth(testsupport::child<QLabel>(saving, "status")->width()));
    waitUntil([] { return false; }, 300);
    testsupport::saveScreenshot(testsupport::grabScreen(), "streams-live-saved");
    QTest::mouseClick(testsupport::child<controls::Button>(saving, "cancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !saving; }, 5000));
}

} // namespace
