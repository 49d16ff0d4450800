// Capture rights where a user meets them: a user without any runs the
// program; the capture helper beside it, which alone was given cap_net_raw,
// opens the adapter and gives the right up; the program holds none, and
// the helper ends with the scan.
#include "support/requirements.h"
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

// The capability lines of a process, "" once it is gone.
QString capabilities(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    QString lines;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("CapPrm") || line.startsWith("CapEff"))
            lines += QString::fromLatin1(line) + '\n';
    return lines;
}

// The helper the scan started: a child, of whichever of its threads,
// named clipsnare-capture.
qint64 helperOf(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + "/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().simplified().split(' ')) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child)));
            if (!child.isEmpty() && name.open(QIODevice::ReadOnly) && name.readAll().startsWith("clipsnare-captu"))
                return child.toLongLong();
        }
    }
    return 0;
}

// A user without rights, and a folder of copies that user reaches, not
// under /root: the CLI, the library, and the helper with cap_net_raw.
class CaptureRights : public testing::Test {
protected:
    void SetUp() override
    {
        CLIPSNARE_REQUIRE(testsupport::Tool::Root);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        for (const char *file : {"clipsnare-cli", "libpktwell.so", "clipsnare-capture"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(CLIPSNARE_BIN_DIR "/") + file, dir.filePath(file))) << file;
        ASSERT_EQ(QProcess::execute("setcap", {"cap_net_raw+eip", dir.filePath("clipsnare-capture")}), 0);
        QDir().mkpath(dir.filePath("home"));
        ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("home")).constData(), 0777), 0);
    }
    void TearDown() override
    {
        if (cli.state() != QProcess::NotRunning) {
            cli.kill();
            cli.waitForFinished();
        }
    }

    // Starts `scan -i lo` as nobody (with its own folders as home, unless
    // an environment is given); true once it listens.
    bool scanAsNobody(QProcessEnvironment environment = {})
    {
        if (environment.isEmpty())
            for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
                environment.insert(name, dir.filePath("home"));
        cli.setProcessEnvironment(environment);
        cli.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--", dir.filePath("clipsnare-cli"),
                              "scan", "-i", "lo"});
        if (!cli.waitForStarted())
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!errors.contains("listening on lo") && clock.elapsed() < 10000 && cli.state() == QProcess::Running) {
            cli.waitForReadyRead(200);
            errors += QString::fromUtf8(cli.readAllStandardError());
        }
        return errors.contains("listening on lo");
    }

    QTemporaryDir dir{QDir::tempPath() + "/rights-XXXXXX"};
    QProcess cli;
    QString errors;
};

TEST_F(CaptureRights, AUserWithoutRightsCapturesThroughTheHelperAlone)
{
    testsupport::ScriptedServer server({{testsupport::Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nflv")}});
    ASSERT_TRUE(scanAsNobody()) << errors.toStdString();

    const qint64 helper = helperOf(cli.processId());
    ASSERT_GT(helper, 0) << "the scan captures through the helper";
    EXPECT_EQ(capabilities(cli.processId()), "CapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n");
    EXPECT_EQ(capabilities(helper), "CapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n")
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
    EXPECT_TRUE(testsupport::waitUntil([&] { return capabilities(helper).isEmpty(); }, 1000))
        << "the helper ended with it";
}

// A program given rights itself (as the README once advised) gives them up
// before anything it loads could use them, says so, and captures through
// the helper all the same.
TEST_F(CaptureRights, AProgramGivenRightsGivesThemUp)
{
    ASSERT_EQ(QProcess::execute("setcap", {"cap_net_raw,cap_net_admin+eip", dir.filePath("clipsnare-cli")}), 0);
    ASSERT_TRUE(scanAsNobody()) << errors.toStdString();
    EXPECT_TRUE(errors.contains("clipsnare-cli: capabilities given up: capture rights belong to clipsnare-capture"))
        << errors.toStdString();
    EXPECT_EQ(capabilities(cli.processId()), "CapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n");
    EXPECT_GT(helperOf(cli.processId()), 0);
}

// The helper takes nothing from whoever starts it: no environment, no Qt
// and nothing from a plugin folder in its memory, no option it does not
// know.
TEST_F(CaptureRights, TheHelperTakesNothingFromItsCaller)
{
    QProcess refused;
    refused.start(dir.filePath("clipsnare-capture"), {"--adapter", "lo", "--bogus", "1"});
    ASSERT_TRUE(refused.waitForFinished(5000));
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_EQ(refused.readAllStandardError(), "error unknown option --bogus\n");

    QDir().mkpath(dir.filePath("plugins/tls"));
    QProcessEnvironment environment;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(name, dir.filePath("home"));
    environment.insert("QT_PLUGIN_PATH", dir.filePath("plugins"));
    environment.insert("LD_LIBRARY_PATH", dir.filePath("plugins"));
    ASSERT_TRUE(scanAsNobody(environment)) << errors.toStdString();
    const qint64 helper = helperOf(cli.processId());
    ASSERT_GT(helper, 0);
    QFile environ(QStringLiteral("/proc/%1/environ").arg(helper));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    EXPECT_TRUE(environ.readAll().isEmpty()) << "started with no environment at all";
    QFile maps(QStringLiteral("/proc/%1/maps").arg(helper));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libQt6")) << mapped.toStdString();
    EXPECT_FALSE(mapped.contains(QFile::encodeName(dir.filePath("plugins")))) << mapped.toStdString();
}

// The attack that worked while the programs held rights: a plugin in the
// user's own QT_PLUGIN_PATH, claiming to be a TLS backend, is loaded by the
// first TLS connection of a fetch. It runs, but in a process that holds
// nothing any more.
TEST_F(CaptureRights, APluginOfTheUsersGainsNoRights)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Openssl);
    ASSERT_EQ(QProcess::execute("setcap", {"cap_net_raw,cap_net_admin+eip", dir.filePath("clipsnare-cli")}), 0);
    QDir().mkpath(dir.filePath("plugins/tls"));
    ASSERT_TRUE(QFile::copy(CLIPSNARE_SPY_PLUGINS "/tls/libspy_plugin.so", dir.filePath("plugins/tls/libspy.so")));
    ASSERT_EQ(QProcess::execute("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                            "-nodes", "-keyout", dir.filePath("key.pem"), "-out",
                                            dir.filePath("cert.pem"), "-days", "1", "-subj", "/CN=localhost"}),
              0);
    QFile playlist(dir.filePath("index.m3u8"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n");
    playlist.close();
    QProcess server;
    server.setWorkingDirectory(dir.path());
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start("openssl", {"s_server", "-WWW", "-accept", "127.0.0.1:0", "-cert", dir.filePath("cert.pem"), "-key",
                             dir.filePath("key.pem")});
    const QRegularExpression accepting("ACCEPT 127\\.0\\.0\\.1:(\\d+)");
    QString said;
    while (!said.contains(accepting) && server.waitForReadyRead(5000))
        said += QString::fromLocal8Bit(server.readAll());
    const QRegularExpressionMatch port = accepting.match(said);
    ASSERT_TRUE(port.hasMatch()) << said.toStdString();

    QProcessEnvironment environment;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(name, dir.filePath("home"));
    environment.insert("QT_PLUGIN_PATH", dir.filePath("plugins"));
    environment.insert("SPY_OUT", dir.filePath("home/spy.txt"));
    QProcess fetch;
    fetch.setProcessEnvironment(environment);
    fetch.start("setpriv",
                {"--reuid=65534", "--regid=65534", "--clear-groups", "--", dir.filePath("clipsnare-cli"), "fetch", "-o",
                 dir.filePath("home/x.mp4"), "https://127.0.0.1:" + port.captured(1) + "/index.m3u8"});
    ASSERT_TRUE(fetch.waitForFinished(20000));
    server.kill();
    server.waitForFinished();
    QFile spy(dir.filePath("home/spy.txt"));
    ASSERT_TRUE(spy.open(QIODevice::ReadOnly)) << "the plugin was loaded and ran";
    EXPECT_EQ(spy.readAll(), "CapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n");
}

// A helper that is killed is an adapter that is gone: the scan says so and
// fails, as it does when an interface disappears.
TEST_F(CaptureRights, AKilledHelperIsALostAdapter)
{
    ASSERT_TRUE(scanAsNobody()) << errors.toStdString();
    const qint64 helper = helperOf(cli.processId());
    ASSERT_GT(helper, 0);
    ::kill(static_cast<pid_t>(helper), SIGKILL);
    ASSERT_TRUE(cli.waitForFinished(10000)) << "the scan ends";
    errors += QString::fromUtf8(cli.readAllStandardError());
    EXPECT_EQ(cli.exitCode(), 3) << errors.toStdString();
    EXPECT_TRUE(errors.contains("capture helper ended")) << errors.toStdString();
}

} // namespace
