// The real clipsnare program on the test desktop, driven as a user drives it:
// the pointer on its buttons and its tray icon, the keyboard in its menu. What
// these check lives in the program's wiring (its main, its single start, its
// tray), which no in-process test reaches.
#include "capture/pktwell_loader.h"
#include "clipsnare/main_window.h"
#include "config/setting_keys.h"
#include "controls/button.h"
#include "support/controls.h"
#include "support/desktop.h"
#include "support/desktop_programs.h"
#include "support/hostile_manifests.h"
#include "support/loopback_adapter.h"
#include "support/nginx_server.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/rightless_copies.h"
#include "support/scripted_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>

#include <csignal>

namespace {

using testsupport::waitUntil;

const QString kMainTitle = "Vexlund Clipsnare 2.00 Beta";

class MainProgram : public testing::Test {
protected:
    void SetUp() override
    {
        CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
        config::WriteSetting(config::SettingKey::FirstOpen, "False"); // linkseek has run
        useUpdateHost("127.0.0.1:1"); // refused at once
    }
    void TearDown() override { qunsetenv("CLIPSNARE_DEPLOYMENT"); }

    // The program's deployment file with another update host.
    void useUpdateHost(const QString &host)
    {
        QFile shipped(CLIPSNARE_BIN_DIR "/deployment.ini");
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(shipped.readAll());
        text.replace(QRegularExpression("^UpdateHost=.*$", QRegularExpression::MultilineOption), "UpdateHost=" + host);
        QFile ini(dir.filePath("deployment.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.toUtf8());
        ini.close();
        qputenv("CLIPSNARE_DEPLOYMENT", ini.fileName().toLocal8Bit());
    }

    // Clicks a button of the real main window where the same window, built
    // here, has it.
    void clickInMainWindow(const QString &window, const std::function<QWidget *(clipsnare::MainWindow &)> &which)
    {
        capture::Pktwell unused;
        config::OwnConnections &own = testsupport::ownConnections();
        clipsnare::MainWindow model(unused, own, config::DeploymentConfig::builtIn());
        model.ensurePolished();
        model.layout()->activate();
        QWidget *target = which(model);
        const QPoint offset = target->mapTo(&model, target->rect().center());
        const QRect client = testsupport::windowGeometry(window);
        ASSERT_FALSE(client.isEmpty());
        ASSERT_EQ(client.size(), model.size()) << "the model is the window";
        testsupport::clickAt(client.topLeft() + offset);
    }

    // The program's icon in the panel: its one small visible window.
    std::optional<QString> trayIcon(qint64 pid)
    {
        std::optional<QString> icon;
        waitUntil(
            [&] {
                const std::optional<QString> found =
                    testsupport::xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)});
                for (const QString &id : found ? found->split('\n', Qt::SkipEmptyParts) : QStringList{}) {
                    const QRect r = testsupport::windowGeometry(id);
                    if (!r.isEmpty() && r.width() <= 64 && r.height() <= 64)
                        icon = id;
                }
                return icon.has_value();
            },
            10000);
        return icon;
    }

    QTemporaryDir dir;
};

// "Quit Program" in the tray icon's menu ends the program at once.
TEST_F(MainProgram, QuitProgramFromTheTrayEndsIt)
{
    testsupport::RunningProgram clipsnare(CLIPSNARE_BIN_DIR "/clipsnare");
    const qint64 pid = clipsnare.process().processId();
    ASSERT_TRUE(testsupport::visibleWindow(kMainTitle, 15000, pid));
    const std::optional<QString> icon = trayIcon(pid);
    ASSERT_TRUE(icon) << "the icon is in the panel";
    testsupport::clickAt(testsupport::windowGeometry(*icon).center(), 3);
    waitUntil([] { return false; }, 500);
    testsupport::saveScreenshot(testsupport::grabScreen(), "tray-menu");
    testsupport::xdotool({"key", "Up", "Return"}); // the last item: "Quit Program"
    EXPECT_EQ(clipsnare.waitForExit(5000), 0) << "the process ends";
}

// "Quit Program" ends the program within moments while its monitor reads
// hostile manifests: curl fetches, over and over on lo, a DASH manifest of
// 100 bare representations (one such once held the monitor for many
// seconds, and Quit with it).
TEST_F(MainProgram, QuitProgramEndsItWhileTheMonitorReadsHostileManifests)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Root, testsupport::Tool::Nginx, testsupport::Tool::Curl);
    QTemporaryDir www;
    const std::string mpd = testsupport::dashBombManifest(100);
    QFile manifest(www.filePath("bomb.mpd"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(mpd.data(), static_cast<qint64>(mpd.size()));
    manifest.close();
    testsupport::NginxServer nginx(www.path(), {}, {}, "types { application/dash+xml mpd; }");
    QString why;
    ASSERT_TRUE(nginx.start(&why)) << why.toStdString();

    capture::Pktwell probe;
    const int16_t lo = testsupport::loopbackAdapter(probe);
    probe.terminate();
    ASSERT_GE(lo, 0);
    config::WriteSetting(config::SettingKey::DefaultAdapter, QString::number(lo + 1));
    config::WriteSetting(config::SettingKey::DefaultAdapterName, "lo");

    testsupport::RunningProgram clipsnare(CLIPSNARE_BIN_DIR "/clipsnare");
    const qint64 pid = clipsnare.process().processId();
    const std::optional<QString> window = testsupport::visibleWindow(kMainTitle, 15000, pid);
    ASSERT_TRUE(window);
    clickInMainWindow(
        *window, [](clipsnare::MainWindow &w) { return testsupport::child<controls::Button>(w, "y"); }); // "OK,Hide"

    QProcess fetching;
    fetching.start(
        "sh",
        {"-c",
         QStringLiteral("while curl -s -o /dev/null http://127.0.0.1:%1/bomb.mpd; do :; done").arg(nginx.plainPort())});
    ASSERT_TRUE(fetching.waitForStarted());
    const auto stopFetching = qScopeGuard([&] {
        fetching.kill();
        fetching.waitForFinished();
    });
    ASSERT_TRUE(testsupport::visibleWindow("FLV Link Found", 20000, pid)) << "the monitor reads the manifests";
    waitUntil([] { return false; }, 1000); // and goes on reading them

    const std::optional<QString> icon = trayIcon(pid);
    ASSERT_TRUE(icon);
    testsupport::clickAt(testsupport::windowGeometry(*icon).center(), 3);
    waitUntil([] { return false; }, 500);
    testsupport::xdotool({"key", "Up", "Return"}); // "Quit Program"
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(clipsnare.waitForExit(10000), 0) << "the process ends";
    EXPECT_LT(clock.elapsed(), 2000) << "and does not wait for the monitor";
    EXPECT_GT(nginx.requests().count('\n'), 5) << "the manifest was fetched over and over meanwhile";
}

// A second start while the first sits in the tray: the first one's window
// comes forward, and the second says it is already running and ends.
TEST_F(MainProgram, SecondStartBringsTheFirstForward)
{
    testsupport::RunningProgram first(CLIPSNARE_BIN_DIR "/clipsnare");
    const qint64 pid = first.process().processId();
    const std::optional<QString> window = testsupport::visibleWindow(kMainTitle, 15000, pid);
    ASSERT_TRUE(window);
    clickInMainWindow(
        *window, [](clipsnare::MainWindow &w) { return testsupport::child<controls::Button>(w, "y"); }); // "OK,Hide"
    ASSERT_TRUE(waitUntil([&] { return !testsupport::visibleWindow(kMainTitle, 200, pid); }, 5000)) << "in the tray";

    testsupport::RunningProgram second(CLIPSNARE_BIN_DIR "/clipsnare");
    const std::optional<QString> box =
        testsupport::visibleWindow("Already Running", 15000, second.process().processId());
    ASSERT_TRUE(box) << "the second start says so";
    EXPECT_TRUE(testsupport::visibleWindow(kMainTitle, 5000, pid)) << "the first one's window is back";
    testsupport::saveScreenshot(testsupport::grabScreen(), "second-start");
    testsupport::xdotool({"windowactivate", "--sync", *box});
    testsupport::xdotool({"key", "Return"});
    EXPECT_EQ(second.waitForExit(5000), 0);
    EXPECT_EQ(first.process().state(), QProcess::Running) << "the first runs on";
}

// A user without rights, the program itself given rights as the README once
// advised, and a platform theme of the user's own named at start: the
// program gives the rights up before the theme loads, monitors lo through
// the helper beside it and opens a found-link window; the theme ran in a
// process that held nothing, the helper alone holds nothing either once it
// captures, and it ends with the program.
TEST_F(MainProgram, AUserWithoutRightsMonitorsThroughTheHelperAlone)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Root);
    testsupport::RightlessCopies copies({"clipsnare"});
    ASSERT_TRUE(copies.problem().isEmpty()) << copies.problem().toStdString();
    ASSERT_EQ(QProcess::execute("setcap", {"cap_net_raw,cap_net_admin+eip", copies.path("clipsnare")}), 0);
    ASSERT_TRUE(QFile::copy(dir.filePath("deployment.ini"), copies.path("deployment.ini")));
    QDir().mkpath(copies.path("plugins/platformthemes"));
    ASSERT_TRUE(QFile::copy(CLIPSNARE_SPY_PLUGINS "/platformthemes/libspy_theme_plugin.so",
                            copies.path("plugins/platformthemes/libspy.so")));
    {
        // The user's own settings: linkseek has run and chose lo.
        capture::Pktwell probe;
        const int16_t lo = testsupport::loopbackAdapter(probe);
        probe.terminate();
        ASSERT_GE(lo, 0);
        const QByteArray own = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(copies.home() + "/config"));
        config::WriteSetting(config::SettingKey::FirstOpen, "False");
        config::WriteSetting(config::SettingKey::DefaultAdapter, QString::number(lo + 1));
        config::WriteSetting(config::SettingKey::DefaultAdapterName, "lo");
        qputenv("XDG_CONFIG_HOME", own);
    }
    copies.giveHomeToTheUser();
    testsupport::ScriptedServer server({{testsupport::Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nflv")}});

    QProcessEnvironment environment = copies.environment();
    environment.insert("QT_PLUGIN_PATH", copies.path("plugins"));
    environment.insert("QT_QPA_PLATFORMTHEME", "spy");
    environment.insert("SPY_OUT", copies.home() + "/spy.txt");
    QProcess clipsnare;
    clipsnare.setProcessChannelMode(QProcess::ForwardedChannels);
    const auto end = qScopeGuard([&] {
        clipsnare.kill();
        clipsnare.waitForFinished();
    });
    copies.startAsNobody(clipsnare, "clipsnare", {}, environment);
    const qint64 pid = clipsnare.processId();
    const std::optional<QString> window = testsupport::visibleWindow(kMainTitle, 15000, pid);
    ASSERT_TRUE(window);
    clickInMainWindow(
        *window, [](clipsnare::MainWindow &w) { return testsupport::child<controls::Button>(w, "y"); }); // "OK,Hide"

    const QString link = QStringLiteral("http://127.0.0.1:%1/rightless.flv").arg(server.port());
    std::optional<QString> found;
    for (int tries = 0; tries < 20 && !found; ++tries) {
        QProcess::execute("curl", {"-s", "-o", "/dev/null", "-m", "2", link});
        found = testsupport::visibleWindow("FLV Link Found", 1000, pid);
    }
    ASSERT_TRUE(found) << "the monitor found the link through the helper";
    testsupport::saveScreenshot(testsupport::grabScreen(), "rightless-found-link");

    QFile spy(copies.home() + "/spy.txt");
    ASSERT_TRUE(spy.open(QIODevice::ReadOnly)) << "the user's theme was loaded and ran";
    EXPECT_EQ(spy.readAll(), testsupport::RightlessCopies::noCapabilities().toLatin1());
    EXPECT_EQ(testsupport::RightlessCopies::capabilities(pid), testsupport::RightlessCopies::noCapabilities());
    const qint64 helper = testsupport::RightlessCopies::helperOf(pid);
    ASSERT_GT(helper, 0);
    EXPECT_EQ(testsupport::RightlessCopies::capabilities(helper), testsupport::RightlessCopies::noCapabilities());

    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(clipsnare.waitForFinished(5000));
    EXPECT_TRUE(waitUntil([&] { return !testsupport::RightlessCopies::running(helper); }, 2000))
        << "the helper ended with the program";
}

// Opened beside the main window: mostly off it to one side (the screen may
// be too narrow for wholly), level with it, whole on the screen.
void expectBeside(const QRect &window, const QRect &main)
{
    const int centre = window.center().x();
    EXPECT_TRUE(centre > main.right() || centre < main.left())
        << testing::PrintToString(window) << " beside " << testing::PrintToString(main);
    EXPECT_LE(std::abs(window.top() - main.top()), 40) << "level with it";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(window));
}

TEST_F(MainProgram, MediaLibraryOpensBesideTheMainWindow)
{
    testsupport::RunningProgram clipsnare(CLIPSNARE_BIN_DIR "/clipsnare");
    const qint64 pid = clipsnare.process().processId();
    const std::optional<QString> window = testsupport::visibleWindow(kMainTitle, 15000, pid);
    ASSERT_TRUE(window);
    clickInMainWindow(*window, [](clipsnare::MainWindow &w) {
        return testsupport::child<controls::Button>(w, "Button4");
    }); // "Media Library"
    const std::optional<QString> library = testsupport::visibleWindow("Bookmark And Share Online Beta", 10000, pid);
    testsupport::saveScreenshot(testsupport::grabScreen(), "media-library-beside-main");
    ASSERT_TRUE(library);
    testsupport::saveScreenshot(testsupport::grabScreen(), "media-library-beside-main");
    expectBeside(testsupport::windowGeometry(*library), testsupport::windowGeometry(*window));
}

TEST_F(MainProgram, UpdateNewsOpensBesideTheMainWindow)
{
    const QByteArray news = "[header][v2.00B][news][/header][new update available] 2.10 is out";
    testsupport::ScriptedServer server({{testsupport::Step::send(
        "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(news.size()) + "\r\n\r\n" + news)}});
    useUpdateHost("127.0.0.1:" + QString::number(server.port()));
    testsupport::RunningProgram clipsnare(CLIPSNARE_BIN_DIR "/clipsnare");
    const qint64 pid = clipsnare.process().processId();
    const std::optional<QString> window = testsupport::visibleWindow(kMainTitle, 15000, pid);
    ASSERT_TRUE(window);
    const std::optional<QString> newsWindow = testsupport::visibleWindow("Update News", 15000, pid);
    ASSERT_TRUE(newsWindow) << "the news of a new version";
    testsupport::saveScreenshot(testsupport::grabScreen(), "update-news-beside-main");
    expectBeside(testsupport::windowGeometry(*newsWindow), testsupport::windowGeometry(*window));
}

// Each window program reads its deployment file at its start and says, in a
// box titled with its name, when the file is broken; after OK its window
// opens with the built-in values.
TEST_F(MainProgram, EachWindowProgramSaysItsDeploymentFileIsBroken)
{
    QFile broken(dir.filePath("broken.ini"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[Servers\nUpdateHost=\x01\x02");
    broken.close();
    qputenv("CLIPSNARE_DEPLOYMENT", broken.fileName().toLocal8Bit());
    const struct {
        const char *program, *boxTitle, *windowTitle;
    } cases[] = {
        {"clipsnare", "Clipsnare", "Vexlund Clipsnare 2.00 Beta"},
        {"linkseek", "linkseek", "Autodetect Network [Beta]"},
        {"reelview", "reelview", "Vexlund FLV Player 1.00"},
    };
    for (const auto &c : cases) {
        testsupport::RunningProgram program(QStringLiteral(CLIPSNARE_BIN_DIR "/") + c.program);
        const qint64 pid = program.process().processId();
        const std::optional<QString> box = testsupport::visibleWindow(c.boxTitle, 15000, pid);
        ASSERT_TRUE(box) << c.program;
        testsupport::saveScreenshot(testsupport::grabScreen(), QStringLiteral("broken-deployment-") + c.program);
        testsupport::xdotool({"windowactivate", "--sync", *box});
        testsupport::xdotool({"key", "Return"});
        const std::optional<QString> window = testsupport::visibleWindow(c.windowTitle, 15000, pid);
        EXPECT_TRUE(window) << c.program << " opens all the same";
        if (window)
            testsupport::closeByWindowManager(*window);
        EXPECT_TRUE(program.waitForExit(10000)) << c.program;
    }
}

} // namespace
