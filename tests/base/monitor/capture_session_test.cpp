// The capture session over the real capture library: adapter choice, the
// hand-over of every request text, and the stop contract.
#include "capture/pktwell_loader.h"
#include "config/setting_keys.h"
#include "monitor/capture_session.h"
#include "support/capture_files.h"
#include "support/hostile_manifests.h"
#include "support/loopback_adapter.h"
#include "support/packet_builder.h"
#include "support/qt_printers.h"
#include "support/rule_fakes.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

namespace {

using testsupport::tcpFrame;
using testsupport::waitUntil;

class CaptureSessionFile : public testing::Test {
protected:
    void SetUp() override
    {
        std::vector<testsupport::Bytes> frames;
        for (int n = 0; n < kLinks; ++n) {
            frames.push_back(tcpFrame(request("h.example", "/clip" + std::to_string(n) + ".flv")));
            frames.push_back(tcpFrame(std::string(1200, 'x')));
        }
        capture = dir.filePath("links.pcap");
        ASSERT_TRUE(testsupport::writeCaptureFile(capture, frames));
    }

    static constexpr int kLinks = 3000;
    QTemporaryDir dir;
    QString capture;
    capture::Pktwell library;
    RecordingRegistry registry;
    config::OwnConnections own;
};

TEST_F(CaptureSessionFile, EveryLinkReachesTheRulesBeforeTheStopIsReported)
{
    monitor::CaptureSession session(library, config::DeploymentConfig::builtIn(), registry, own);
    session.setCaptureFile(capture);
    std::size_t linksWhenStopped = 0;
    bool stopped = false, failed = true;
    QObject::connect(&session, &monitor::CaptureSession::stopped, [&](bool f, const QString &) {
        linksWhenStopped = registry.opened.size();
        failed = f;
        stopped = true;
    });
    ASSERT_TRUE(session.isStopped());
    ASSERT_TRUE(session.start());
    EXPECT_FALSE(session.start()) << "a second start while a run goes on";
    ASSERT_TRUE(waitUntil([&] { return stopped; }, 20000));
    EXPECT_FALSE(failed);
    EXPECT_EQ(linksWhenStopped, static_cast<std::size_t>(kLinks));
    EXPECT_EQ(registry.opened.front().link, "http://h.example/clip0.flv");
    EXPECT_TRUE(session.isStopped());
}

// Rules slower than the capture: the capture thread waits for room instead
// of queueing without bound, and no text is lost.
TEST(CaptureSessionSlowRules, CaptureWaitsForRoomAndLosesNothing)
{
    QTemporaryDir dir;
    constexpr int kLinks = 20000;
    std::vector<testsupport::Bytes> frames;
    for (int n = 0; n < kLinks; ++n)
        frames.push_back(tcpFrame(request("h.example", "/clip" + std::to_string(n) + ".flv")));
    const QString capture = dir.filePath("many.pcap");
    ASSERT_TRUE(testsupport::writeCaptureFile(capture, frames));

    struct SlowRegistry : RecordingRegistry {
        void open(const monitor::LinkOffer &offer) override
        {
            if (opened.size() % 500 == 0)
                QThread::msleep(20);
            RecordingRegistry::open(offer);
        }
    } registry;
    capture::Pktwell library;
    config::OwnConnections own;
    monitor::CaptureSession session(library, config::DeploymentConfig::builtIn(), registry, own);
    session.setCaptureFile(capture);
    bool stopped = false;
    QObject::connect(&session, &monitor::CaptureSession::stopped, [&] { stopped = true; });
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(waitUntil([&] { return stopped; }, 60000));
    ASSERT_EQ(registry.opened.size(), static_cast<std::size_t>(kLinks));
    EXPECT_EQ(registry.opened.back().link, "http://h.example/clip" + std::to_string(kLinks - 1) + ".flv");
}

// Whoever sees the session stopped may terminate the library at once: the
// adapter must already be closed then.
TEST_F(CaptureSessionFile, StoppedMeansTheCaptureIsClosed)
{
    for (int run = 0; run < 20; ++run) {
        monitor::CaptureSession session(library, config::DeploymentConfig::builtIn(), registry, own);
        session.setCaptureFile(capture);
        ASSERT_TRUE(session.start());
        ASSERT_TRUE(waitUntil([&] { return session.isCapturing() || session.isStopped(); }, 5000));
        session.stop();
        while (!session.isStopped()) {
        }
        ByteArrayRef frame{nullptr, 0, 0, 0};
        CaptureInfo info{};
        EXPECT_EQ(library.capture(&frame, &info), -1) << "run " << run;
        EXPECT_EQ(library.errorDescription(), "Adpater not ready for capture: Use PKTWELL.pwBegin first");
        waitUntil([] { return false; }, 10);
    }
}

TEST_F(CaptureSessionFile, UnreadableFileStopsWithTheLibrarysText)
{
    monitor::CaptureSession session(library, config::DeploymentConfig::builtIn(), registry, own);
    session.setCaptureFile(dir.filePath("missing.pcap"));
    QString error;
    bool failed = false;
    QObject::connect(&session, &monitor::CaptureSession::stopped, [&](bool f, const QString &e) {
        failed = f;
        error = e;
    });
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(waitUntil([&] { return failed; }, 5000));
    EXPECT_TRUE(error.contains("missing.pcap")) << error.toStdString();
}

// A stop is honoured at once, whatever the readers are busy with: a capture
// of DASH manifests of 100 bare representations each (one once cost its
// reader many seconds) is stopped as soon as the first is offered, and the
// session is over within a second, as Quit needs it.
TEST(CaptureSessionStop, IsHonouredWithinASecondWhateverTheReadersDo)
{
    testsupport::TcpConversation conversation({"192.0.2.10", 40000}, {"198.51.100.7", 80});
    for (int m = 0; m < 200; ++m) {
        const std::string mpd = testsupport::dashBombManifest(100, "m" + std::to_string(m) + "r");
        conversation.clientSends("GET /bomb" + std::to_string(m) + ".mpd HTTP/1.1\r\nHost: media.example.test\r\n\r\n");
        conversation.serverSends("HTTP/1.1 200 OK\r\nContent-Type: application/dash+xml\r\nContent-Length: "
                                 + std::to_string(mpd.size()) + "\r\n\r\n" + mpd);
    }
    QTemporaryDir dir;
    const QString capture = dir.filePath("bombs.pcap");
    ASSERT_TRUE(testsupport::writeCaptureFile(capture, conversation.frames()));

    capture::Pktwell library;
    RecordingRegistry registry;
    config::OwnConnections own;
    auto session =
        std::make_unique<monitor::CaptureSession>(library, config::DeploymentConfig::builtIn(), registry, own);
    session->setCaptureFile(capture);
    session->setSwitchOverrides({.streams = true, .media = true});
    ASSERT_TRUE(session->start());
    ASSERT_TRUE(waitUntil([&] { return !registry.opened.empty() || session->isStopped(); }, 60000));
    ASSERT_FALSE(registry.opened.empty());
    EXPECT_EQ(registry.opened.front().label, "DASH Stream");
    QElapsedTimer clock;
    clock.start();
    session.reset();
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST(CaptureSessionAdapter, ChoiceByIndexNameOrStoredDefault)
{
    capture::Pktwell library;
    RecordingRegistry registry;
    config::OwnConnections own;
    monitor::CaptureSession session(library, config::DeploymentConfig::builtIn(), registry, own);
    const int16_t lo = testsupport::loopbackAdapter(library); // initialises the library
    ASSERT_GE(lo, 0) << library.errorDescription();
    const std::vector<capture::Adapter> adapters = capture::listAdapters(library).value();

    QString why;
    EXPECT_TRUE(session.selectAdapter(monitor::AdapterChoice::byName("lo"), adapters, &why)) << why.toStdString();
    EXPECT_EQ(library.getCurrentAdapter(), lo);
    EXPECT_FALSE(session.selectAdapter(monitor::AdapterChoice::byName("no-such-adapter"), adapters, &why));
    EXPECT_EQ(why, "no adapter named no-such-adapter");
    EXPECT_FALSE(session.selectAdapter(monitor::AdapterChoice::byIndex(30000), adapters, &why));
    EXPECT_EQ(why, "Adapter ID out of BOUNDS: No adapter with such ID");
    EXPECT_EQ(library.getCurrentAdapter(), lo) << "a refused choice keeps the adapter";

    config::WriteSetting(config::SettingKey::DefaultAdapter, QString::number(lo + 1));
    library.setCurrentAdapter(0);
    EXPECT_TRUE(session.selectAdapter(monitor::AdapterChoice::storedDefault(), adapters));
    EXPECT_EQ(library.getCurrentAdapter(), lo);
    // A stored name wins over a number that has moved.
    config::WriteSetting(config::SettingKey::DefaultAdapter, QString::number(lo == 0 ? 2 : 1));
    config::WriteSetting(config::SettingKey::DefaultAdapterName, "lo");
    library.setCurrentAdapter(lo == 0 ? 1 : 0);
    EXPECT_TRUE(session.selectAdapter(monitor::AdapterChoice::storedDefault(), adapters));
    EXPECT_EQ(library.getCurrentAdapter(), lo);
    config::WriteSetting(config::SettingKey::DefaultAdapterName, "");
    // A stored number that names no adapter keeps the current one.
    for (const char *stored : {"0", "abc", "30000", "-4", ""}) {
        config::WriteSetting(config::SettingKey::DefaultAdapter, stored);
        EXPECT_TRUE(session.selectAdapter(monitor::AdapterChoice::storedDefault(), adapters));
        EXPECT_EQ(library.getCurrentAdapter(), lo) << stored;
    }
    library.terminate();
}

} // namespace
