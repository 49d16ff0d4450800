// Capture rights where a user meets them: a user without any runs the
// program; the capture helper beside it, which alone was given cap_net_raw,
// opens the adapter and gives the right up; the program holds none, and
// the helper ends with the scan.
#include "support/openssl_server.h"
#include "support/requirements.h"
#include "support/rightless_copies.h"
#include "support/scripted_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>

namespace {

using testsupport::RightlessCopies;

// A user without rights, and the CLI copied where that user reaches it,
// beside the library and the helper with cap_net_raw.
class CaptureRights : public testing::Test {
protected:
    void SetUp() override
    {
        CLIPSNARE_REQUIRE(testsupport::Tool::Root);
        ASSERT_TRUE(copies.problem().isEmpty()) << copies.problem().toStdString();
    }
    void TearDown() override
    {
        if (cli.state() != QProcess::NotRunning) {
            cli.kill();
            cli.waitForFinished();
        }
    }

    // Starts `scan -i lo` as nobody (in the copies' own environment, unless
    // one is given); true once it listens.
    bool scanAsNobody(QProcessEnvironment environment = {})
    {
        copies.startAsNobody(cli, "clipsnare-cli", {"scan", "-i", "lo"},
                             environment.isEmpty() ? copies.environment() : environment);
        QElapsedTimer clock;
        clock.start();
        while (!errors.contains("listening on lo") && clock.elapsed() < 10000 && cli.state() == QProcess::Running) {
            cli.waitForReadyRead(200);
            errors += QString::fromUtf8(cli.readAllStandardError());
        }
        return errors.contains("listening on lo");
    }

    RightlessCopies copies{{"clipsnare-cli"}};
    QProcess cli;
    QString errors;
};

TEST_F(CaptureRights, AUserWithoutRightsCapturesThroughTheHelperAlone)
{
    testsupport::ScriptedServer server({{testsupport::Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nflv")}});
    ASSERT_TRUE(scanAsNobody()) << errors.toStdString();

    const qint64 helper = RightlessCopies::helperOf(cli.processId());
    ASSERT_GT(helper, 0) << "the scan captures through the helper";
    EXPECT_EQ(RightlessCopies::capabilities(cli.processId()), RightlessCopies::noCapabilities());
    EXPECT_EQ(RightlessCopies::capabilities(helper), RightlessCopies::noCapabilities())
        << "the helper gave its right up once the adapter was open";

    const QString link = QStringLiteral("http://127.0.0.1:%1/rights-%2.flv").arg(server.port()).arg(helper);
    QString output;
    QElapsedTimer clock;
    clock.start();
    while (!output.contains(link) && clock.elapsed() < 15000) {
        QProcess::execute("curl", {"-s", "-o", "/dev/null", "-m", "2", link});
        cli.waitForReadyRead(500);
        output += QString::fromUtf8(cli.readAllStandardOutput());
    }
    EXPECT_TRUE(output.contains(link)) << output.toStdString() << errors.toStdString();

    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    EXPECT_TRUE(cli.waitForFinished(5000));
    EXPECT_TRUE(testsupport::waitUntil([&] { return RightlessCopies::capabilities(helper).isEmpty(); }, 1000))
        << "the helper ended with it";
}

// A program given rights itself (as the README once advised) gives them up
// before anything it loads could use them, says so, and captures through
// the helper all the same.
TEST_F(CaptureRights, AProgramGivenRightsGivesThemUp)
{
    ASSERT_EQ(QProcess::execute("setcap", {"cap_net_raw,cap_net_admin+eip", copies.path("clipsnare-cli")}), 0);
    ASSERT_TRUE(scanAsNobody()) << errors.toStdString();
    EXPECT_TRUE(errors.contains("clipsnare-cli: capabilities given up: capture rights belong to clipsnare-capture"))
        << errors.toStdString();
    EXPECT_EQ(RightlessCopies::capabilities(cli.processId()), RightlessCopies::noCapabilities());
    EXPECT_GT(RightlessCopies::helperOf(cli.processId()), 0);
}

// The helper takes nothing from whoever starts it: no environment, and
// nothing in its memory but itself, the system's libraries (libpcap's own
// dependencies among them) and the frame ring the library shares with it,
// whatever plugin and library folders the caller names.
TEST_F(CaptureRights, TheHelperTakesNothingFromItsCaller)
{
    QDir().mkpath(copies.path("plugins/tls"));
    ASSERT_TRUE(QFile::copy(CLIPSNARE_SPY_PLUGINS "/tls/libspy_tls_plugin.so", copies.path("plugins/tls/libspy.so")));
    QProcessEnvironment environment = copies.environment();
    environment.insert("QT_PLUGIN_PATH", copies.path("plugins"));
    environment.insert("LD_LIBRARY_PATH", copies.path("plugins"));
    ASSERT_TRUE(scanAsNobody(environment)) << errors.toStdString();
    const qint64 helper = RightlessCopies::helperOf(cli.processId());
    ASSERT_GT(helper, 0);
    QFile environ(QStringLiteral("/proc/%1/environ").arg(helper));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    EXPECT_TRUE(environ.readAll().isEmpty()) << "started with no environment at all";
    QFile maps(QStringLiteral("/proc/%1/maps").arg(helper));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at < 0)
            continue; // anonymous memory, the stack, [vdso]
        const QByteArray file = line.mid(at);
        EXPECT_TRUE(file == QFile::encodeName(copies.path("clipsnare-capture")) || file.startsWith("/usr/lib/")
                    || file.startsWith("/lib/") || file.startsWith("/memfd:clipsnare-frames"))
            << file.toStdString();
    }
}

// The attack that worked while the programs held rights: a plugin in the
// user's own QT_PLUGIN_PATH, claiming to be a TLS backend, is loaded by the
// first TLS connection of a fetch. It runs, but in a process that holds
// nothing any more.
TEST_F(CaptureRights, APluginOfTheUsersGainsNoRights)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Openssl);
    ASSERT_EQ(QProcess::execute("setcap", {"cap_net_raw,cap_net_admin+eip", copies.path("clipsnare-cli")}), 0);
    QDir().mkpath(copies.path("plugins/tls"));
    ASSERT_TRUE(QFile::copy(CLIPSNARE_SPY_PLUGINS "/tls/libspy_tls_plugin.so", copies.path("plugins/tls/libspy.so")));
    ASSERT_EQ(QProcess::execute("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                            "-nodes", "-keyout", copies.path("key.pem"), "-out",
                                            copies.path("cert.pem"), "-days", "1", "-subj", "/CN=localhost"}),
              0);
    QFile playlist(copies.path("index.m3u8"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n");
    playlist.close();
    QProcess server;
    server.setWorkingDirectory(copies.path("."));
    QString said;
    const int port = testsupport::startOpensslServer(
        server, {"-WWW", "-cert", copies.path("cert.pem"), "-key", copies.path("key.pem")}, said);
    ASSERT_GT(port, 0) << said.toStdString();

    QProcessEnvironment environment = copies.environment();
    environment.insert("QT_PLUGIN_PATH", copies.path("plugins"));
    environment.insert("SPY_OUT", copies.home() + "/spy.txt");
    QProcess fetch;
    copies.startAsNobody(
        fetch, "clipsnare-cli",
        {"fetch", "-o", copies.home() + "/x.mp4", "https://127.0.0.1:" + QString::number(port) + "/index.m3u8"},
        environment);
    ASSERT_TRUE(fetch.waitForFinished(20000));
    server.kill();
    server.waitForFinished();
    QFile spy(copies.home() + "/spy.txt");
    ASSERT_TRUE(spy.open(QIODevice::ReadOnly)) << "the plugin was loaded and ran";
    EXPECT_EQ(spy.readAll(), RightlessCopies::noCapabilities());
}

// A helper that is killed is an adapter that is gone: the scan says so and
// fails, as it does when an interface disappears.
TEST_F(CaptureRights, AKilledHelperIsALostAdapter)
{
    ASSERT_TRUE(scanAsNobody()) << errors.toStdString();
    const qint64 helper = RightlessCopies::helperOf(cli.processId());
    ASSERT_GT(helper, 0);
    ::kill(static_cast<pid_t>(helper), SIGKILL);
    ASSERT_TRUE(cli.waitForFinished(10000)) << "the scan ends";
    errors += QString::fromUtf8(cli.readAllStandardError());
    EXPECT_EQ(cli.exitCode(), 3) << errors.toStdString();
    EXPECT_TRUE(errors.contains("capture helper ended")) << errors.toStdString();
}

} // namespace
