// linkseek on a real desktop while it listens.
#include "capture/pktwell_loader.h"
#include "config/setting_keys.h"
#include "controls/button.h"
#include "desktop/message_box.h"
#include "linkseek/adapter_search_window.h"
#include "support/controls.h"
#include "support/desktop.h"
#include "support/desktop_programs.h"
#include "support/network_namespace.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/rightless_copies.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

TEST(LinkseekDesktop, ListeningWindow)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    // Every box is answered No, so no adapter is accepted and the window keeps listening.
    desktop::MessageBox::setAnswerer(
        [](const desktop::MessageBox::Request &) { return desktop::MessageBox::Answer::No; });
    capture::Pktwell library;
    config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    config.searchHost.clear();
    linkseek::AdapterSearchWindow window(library, config);
    window.show();
    // 0 means no time-out, so the window stays in its listening state for the screenshot.
    testsupport::child<QLineEdit>(window, "Text1")->setText("0");
    testsupport::child<controls::Button>(window, "Button1")->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::child<QLabel>(window, "Label6")->text().startsWith("Listening - "); }, 20000));
    // A predicate that never holds turns this into a 600 ms wait before the screen is grabbed.
    testsupport::waitUntil([] { return false; }, 600);
    testsupport::saveScreenshot(testsupport::grabScreen(), "linkseek");
    // The whole frame must fit on the primary screen, and each label with text must be at least as
    // wide as its size hint.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(window.frameGeometry()));
    for (QLabel *label : window.findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
    bool closed = false;
    QObject::connect(&window, &linkseek::AdapterSearchWindow::closed, [&] { closed = true; });
    window.close();
    EXPECT_TRUE(testsupport::waitUntil([&] { return closed; }, 3000));
    desktop::MessageBox::setAnswerer({});
}

// A search host inside a network namespace: a thread of the test that
// joins it, listens on its 127.0.0.1 and answers every request "ok".
class SearchHostIn {
public:
    // The thread reports through the promise the port it bound inside the namespace, or 0 if it
    // could not open the namespace, join it, or bind, listen and read the port back.
    explicit SearchHostIn(const QString &netns)
    {
        std::promise<int> listening;
        port_ = listening.get_future();
        // `mutable` lets the lambda call `set_value` on the promise moved into it.
        thread_ = std::thread([this, netns, promise = std::move(listening)]() mutable {
            const int space = ::open(QFile::encodeName("/run/netns/" + netns).constData(), O_RDONLY | O_CLOEXEC);
            // `setns` moves only this thread into the namespace; the rest of the test stays where
            // it was. No socket is made unless the join succeeded.
            const int server = space >= 0 && ::setns(space, CLONE_NEWNET) == 0 ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (server < 0 || ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
                || ::listen(server, 8) != 0
                || ::getsockname(server, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
                promise.set_value(0);
                return;
            }
            promise.set_value(ntohs(address.sin_port));
            // The 100 ms poll means `stop_` is checked at least that often, which bounds how long
            // the destructor's join waits.
            while (!stop_) {
                pollfd p{server, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                const int client = ::accept(server, nullptr, nullptr);
                char request[2048];
                // A single read takes whatever part of the request arrives, and the fixed answer
                // follows; `sizeof answer - 1` leaves out the trailing NUL.
                [[maybe_unused]] const ssize_t got = ::read(client, request, sizeof request);
                const char answer[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
                [[maybe_unused]] const ssize_t sent = ::write(client, answer, sizeof answer - 1);
                ::close(client);
            }
            ::close(server);
            ::close(space);
        });
    }
    ~SearchHostIn()
    {
        stop_ = true;
        thread_.join();
    }
    // A future's `get` can be called only once, so the first call blocks for the port and stores
    // it in `known_`, and later calls return that stored value.
    int port()
    {
        if (port_.valid())
            known_ = port_.get();
        return known_;
    }

private:
    std::atomic<bool> stop_{false};
    std::future<int> port_;
    int known_ = 0;
    std::thread thread_;
};

// Answers the box of this title that the process shows with Return (its
// default button: OK, or Yes).
bool answerBox(const QString &title, qint64 pid)
{
    // Finds a visible window with this title that belongs to `pid`, waiting up to 20 s, and gives
    // false if none appears.
    const std::optional<QString> box = testsupport::visibleWindow(title, 20000, pid);
    if (!box)
        return false;
    // `--sync` waits until the window is active, so Return reaches this box.
    testsupport::xdotool({"windowactivate", "--sync", *box});
    testsupport::xdotool({"key", "Return"});
    return true;
}

// linkseek run by a user without rights (and given rights itself, as the
// README once advised) in a network namespace whose one adapter is lo:
// it gives its rights up, listens through the helper, finds lo, and
// stores it.
TEST(LinkseekDesktop, AUserWithoutRightsFindsLoThroughTheHelper)
{
    // Root is needed to create the namespace and set file capabilities on the copy.
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop, testsupport::Tool::Root);
    testsupport::NetworkNamespace netns;
    ASSERT_TRUE(netns.created());
    ASSERT_TRUE(netns.link({"set", "lo", "up"}));
    SearchHostIn search(netns.name());
    // A port above 0 shows the server thread joined the namespace and is listening there.
    ASSERT_GT(search.port(), 0);

    testsupport::RightlessCopies copies({"linkseek"});
    ASSERT_TRUE(copies.problem().isEmpty()) << copies.problem().toStdString();
    // The copy itself is given capture capabilities; the test then checks that the running process
    // holds none.
    ASSERT_EQ(QProcess::execute("setcap", {"cap_net_raw,cap_net_admin+eip", copies.path("linkseek")}), 0);
    QFile deployment(copies.path("deployment.ini"));
    ASSERT_TRUE(deployment.open(QIODevice::WriteOnly));
    // The deployment.ini placed beside the copy points SearchHost at the server inside the
    // namespace.
    deployment.write(QStringLiteral("[Servers]\nSearchHost=127.0.0.1:%1\n").arg(search.port()).toUtf8());
    deployment.close();

    QProcess linkseek;
    linkseek.setProcessChannelMode(QProcess::ForwardedChannels);
    linkseek.setProcessEnvironment(copies.environment());
    linkseek.setWorkingDirectory(copies.home());
    // The copy runs inside the namespace as user and group 65534 with no supplementary groups.
    linkseek.start("ip", netns.exec({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                     copies.path("linkseek")}));
    ASSERT_TRUE(linkseek.waitForStarted());
    // The guard kills linkseek on every way out of the test, including a failed ASSERT.
    const auto end = qScopeGuard([&] {
        linkseek.kill();
        linkseek.waitForFinished();
    });
    // `ip netns exec` runs the program in its own process.
    qint64 pid = 0;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QProcess find;
            // `-n` picks the newest process whose command line starts with the copy's path, which
            // is linkseek itself rather than `ip`.
            find.start("pgrep", {"-n", "-f", "^" + copies.path("linkseek")});
            find.waitForFinished();
            pid = find.readAllStandardOutput().trimmed().toLongLong();
            return pid > 0;
        },
        10000));
    const std::optional<QString> window = testsupport::visibleWindow("Autodetect Network [Beta]", 15000, pid);
    ASSERT_TRUE(window);
    EXPECT_EQ(testsupport::RightlessCopies::capabilities(pid), testsupport::RightlessCopies::noCapabilities());

    // Start, where the same window built here has it.
    capture::Pktwell unused;
    // A window built here with the same layout gives the position of Start. The sizes must match,
    // or the computed click point would miss the button.
    linkseek::AdapterSearchWindow model(unused, config::DeploymentConfig::builtIn());
    model.ensurePolished();
    model.layout()->activate();
    QWidget *start = testsupport::child<controls::Button>(model, "Button1");
    const QRect client = testsupport::windowGeometry(*window);
    ASSERT_EQ(client.size(), model.size());
    // The point clicked is Start's center in window coordinates, offset by the client area's
    // top-left corner on screen.
    testsupport::clickAt(client.topLeft() + start->mapTo(&model, start->rect().center()));

    ASSERT_TRUE(answerBox("Welcome", pid));
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::RightlessCopies::helperOf(pid) > 0; }, 10000))
        << "it listens through the helper";
    // The helper's pid is kept so the test can check that the helper ended with linkseek.
    const qint64 helper = testsupport::RightlessCopies::helperOf(pid);
    ASSERT_TRUE(answerBox("Adapter Found !", pid)) << "lo saw the search request";
    testsupport::saveScreenshot(testsupport::grabScreen(), "linkseek-rightless");
    ASSERT_TRUE(answerBox("Saved", pid));
    ASSERT_TRUE(linkseek.waitForFinished(10000));
    EXPECT_EQ(linkseek.exitCode(), 0);
    EXPECT_FALSE(testsupport::RightlessCopies::running(helper));

    // The config folder is switched to the copy's home so ReadSetting reads what linkseek stored,
    // and it is switched back afterwards.
    const QByteArray own = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(copies.home() + "/config"));
    EXPECT_EQ(config::ReadSetting(config::SettingKey::DefaultAdapterName), "lo");
    qputenv("XDG_CONFIG_HOME", own);
}

} // namespace
