// The program's own TLS connections, live on lo: a host that a client of
// another program reaches is told as encrypted; the same host reached by the
// program's own download is not, though nothing in its traffic marks it.
#include "capture/adapter_list.h"
#include "downloads/download_client.h"
#include "downloads/part_file.h"
#include "monitor/capture_session.h"
#include "monitor/found_link_registry.h"
#include "support/loopback_adapter.h"
#include "support/nginx_server.h"
#include "support/requirements.h"
#include "support/test_certificates.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct NoWindows : monitor::FoundLinkRegistry {
    bool isOpen(const std::string &) const override { return false; }
    void open(const monitor::LinkOffer &offer) override { offers.push_back(offer.link); }
    std::vector<std::string> offers;
};

TEST(OwnConnections, TheProgramsOwnTlsDownloadIsNeitherOfferNorNotice)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Nginx, testsupport::Tool::Openssl);
    testsupport::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    QTemporaryDir www, work;
    QFile clip(www.filePath("clip.flv"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write(QByteArray(100000, 'v'));
    clip.close();
    testsupport::NginxServer nginx(www.path(), certificates.good().certificate, certificates.good().key);
    QString why;
    ASSERT_TRUE(nginx.start(&why)) << why.toStdString();

    capture::Pktwell library;
    const int16_t lo = testsupport::loopbackAdapter(library);
    ASSERT_GE(lo, 0);
    config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    config.encryptedHosts = QStringList{"localhost"};
    NoWindows registry;
    config::OwnConnections own;
    monitor::CaptureSession session(library, config, registry, own);
    QStringList told;
    QObject::connect(&session, &monitor::CaptureSession::encryptedHostSeen,
                     [&](const traffic::EncryptedHost &host) { told << host.name; });
    ASSERT_TRUE(session.selectAdapter(monitor::AdapterChoice::byIndex(lo), capture::listAdapters(library).value()));
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(testsupport::waitUntil([&] { return session.isCapturing(); }, 5000));

    // The program's own download first, then, as a check that the host is
    // told at all, another program's client.
    downloads::DownloadClient client(own);
    downloads::PartFile file(work.filePath("clip.flv"));
    ASSERT_TRUE(file.open(&why));
    downloads::DownloadRequest request;
    request.link = QStringLiteral("https://localhost:%1/clip.flv").arg(nginx.port());
    request.caFile = certificates.authority();
    ASSERT_TRUE(client.start(request, &file));
    ASSERT_TRUE(testsupport::waitUntil([&] { return client.finished(); }, 10000));
    EXPECT_EQ(client.state(), downloads::DownloadState::Done) << client.status().status.toStdString();
    testsupport::waitUntil([] { return false; }, 500);
    EXPECT_TRUE(told.isEmpty()) << told.join(',').toStdString();

    for (int attempt = 0; attempt < 10 && told.isEmpty(); ++attempt) {
        QProcess other;
        other.start("openssl", {"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(nginx.port()), "-servername",
                                "localhost"});
        other.closeWriteChannel();
        other.waitForFinished(5000);
        testsupport::waitUntil([&] { return !told.isEmpty(); }, 500);
    }
    EXPECT_EQ(told, QStringList{"localhost"});
    // Other tests share lo and may be fetching FLV links over plain HTTP right
    // now; only this server's links count.
    const std::string ours = QStringLiteral(":%1/").arg(nginx.port()).toStdString();
    for (const std::string &offer : registry.offers)
        EXPECT_EQ(offer.find(ours), std::string::npos) << offer;

    bool stopped = false;
    QObject::connect(&session, &monitor::CaptureSession::stopped, [&] { stopped = true; });
    session.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return stopped; }, 5000));
    library.terminate();
}

} // namespace
