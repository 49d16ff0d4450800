// reelview on a real desktop: a clip from the command line shows its
// picture; the settings panel over it.
#include "config/setting_keys.h"
#include "desktop/message_box.h"
#include "player/embedded_player.h"
#include "reelview/player_window.h"
#include "support/controls.h"
#include "support/desktop.h"
#include "support/desktop_programs.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(ReelviewDesktop, ClipFromTheCommandLineShowsItsPicture)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    desktop::MessageBox::setAnswerer(
        [](const desktop::MessageBox::Request &) { return desktop::MessageBox::Answer::No; });
    config::OwnConnections &own = testsupport::ownConnections();
    reelview::PlayerWindow window(own, config::DeploymentConfig::builtIn(), CLIPSNARE_BIN_DIR "/reelview");
    window.show();
    window.load({CLIPSNARE_FIXTURES "/clip.flv"});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::child<player::EmbeddedPlayer>(window, "ShockwaveFlash1")->position() > 1.0; },
        15000));
    QImage screen = testsupport::grabScreen();
    testsupport::saveScreenshot(screen, "reelview");
    EXPECT_EQ(testsupport::child<QLabel>(window, "Label6")->text(), "File : clip.flv");
    EXPECT_GT(
        testsupport::drawnShare(
            screen,
            testsupport::screenRect(testsupport::child<player::EmbeddedPlayer>(window, "ShockwaveFlash1")->videoArea()),
            Qt::black),
        0.5)
        << "the picture, not a black area";

    window.showSettings();
    testsupport::waitUntil([] { return false; }, 500);
    screen = testsupport::grabScreen();
    testsupport::saveScreenshot(screen, "reelview-settings");
    EXPECT_TRUE(
        QRect(QPoint(0, 0), window.size()).contains(testsupport::child<QFrame>(window, "Picture1")->geometry()));
    for (QLabel *label : testsupport::child<QFrame>(window, "Picture1")->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
    window.close();
    desktop::MessageBox::setAnswerer({});
}

const QString kTitle = "Vexlund FLV Player 1.00";

// Once "Stay On Top" is stored, the player still shows at its start (with a
// clip from the command line, as a double click on a file starts it).
TEST(ReelviewDesktop, StayOnTopStillShowsTheWindow)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    config::WriteSetting(config::SettingKey::PlayerStayOnTop, "1");
    for (const QStringList &arguments : {QStringList{}, QStringList{CLIPSNARE_FIXTURES "/clip.flv"}}) {
        testsupport::RunningProgram reelview(CLIPSNARE_BIN_DIR "/reelview", arguments);
        const std::optional<QString> window = testsupport::visibleWindow(kTitle, 10000, reelview.process().processId());
        ASSERT_TRUE(window) << "the window shows, " << arguments.join(' ').toStdString();
        testsupport::saveScreenshot(testsupport::grabScreen(), "reelview-stay-on-top");
        testsupport::closeByWindowManager(*window);
        EXPECT_EQ(reelview.waitForExit(10000), 0);
    }
}

// The place it keeps is the place it had: closing and starting again, under
// a window manager with frames, does not move it.
TEST(ReelviewDesktop, PlacementDoesNotCreep)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    std::vector<QRect> seen;
    std::vector<QString> stored;
    for (int run = 0; run < 3; ++run) {
        testsupport::RunningProgram reelview(CLIPSNARE_BIN_DIR "/reelview");
        const std::optional<QString> window = testsupport::visibleWindow(kTitle, 10000, reelview.process().processId());
        ASSERT_TRUE(window);
        testsupport::waitUntil([] { return false; }, 300); // the window manager has placed it
        seen.push_back(testsupport::windowGeometry(*window));
        testsupport::closeByWindowManager(*window);
        ASSERT_EQ(reelview.waitForExit(10000), 0);
        stored.push_back(config::ReadSetting(config::SettingKey::PlayerTop) + ","
                         + config::ReadSetting(config::SettingKey::PlayerLeft));
    }
    EXPECT_EQ(seen[1], seen[0]) << "the second start stands where the first stood";
    EXPECT_EQ(seen[2], seen[1]);
    EXPECT_EQ(stored[1], stored[0]);
    EXPECT_EQ(stored[2], stored[1]);
}

// A right click in the picture opens the player's own menu; a right click
// on the settings' labels changes nothing.
TEST(ReelviewDesktop, RightClicks)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    desktop::MessageBox::setAnswerer(
        [](const desktop::MessageBox::Request &) { return desktop::MessageBox::Answer::No; });
    config::OwnConnections &own = testsupport::ownConnections();
    reelview::PlayerWindow window(own, config::DeploymentConfig::builtIn(), CLIPSNARE_BIN_DIR "/reelview");
    window.show();
    window.load({});
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isActiveWindow() || window.isVisible(); }, 5000));
    testsupport::waitUntil([] { return false; }, 300);
    testsupport::clickAt(
        testsupport::screenRect(testsupport::child<player::EmbeddedPlayer>(window, "ShockwaveFlash1")->videoArea())
            .center(),
        3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::child<QMenu>(window, "mnuPop")->isVisible(); }, 3000))
        << "the player's menu";
    testsupport::saveScreenshot(testsupport::grabScreen(), "reelview-menu");
    testsupport::child<QMenu>(window, "mnuPop")->close();

    window.showSettings();
    testsupport::waitUntil([] { return false; }, 300);
    const bool onTop = testsupport::child<QCheckBox>(window, "Check2")->isChecked(),
               associate = testsupport::child<QCheckBox>(window, "Check1")->isChecked();
    testsupport::clickAt(testsupport::screenRect(testsupport::child<QLabel>(window, "Label4")).center(), 3);
    testsupport::clickAt(testsupport::screenRect(testsupport::child<QLabel>(window, "Label2")).center(), 3);
    testsupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(testsupport::child<QCheckBox>(window, "Check2")->isChecked(), onTop)
        << "a right click on \"Stay On Top\" is no click";
    EXPECT_EQ(testsupport::child<QCheckBox>(window, "Check1")->isChecked(), associate);
    testsupport::clickAt(testsupport::screenRect(testsupport::child<QLabel>(window, "Label4")).center(), 1);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::child<QCheckBox>(window, "Check2")->isChecked() != onTop; }, 3000))
        << "a left click is";
    window.applyStayOnTop(); // back as it was
    window.close();
    desktop::MessageBox::setAnswerer({});
}

// A file it cannot play: the strip says so and why, whole, beside the name.
TEST(ReelviewDesktop, AFileItCannotPlaySaysWhy)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    desktop::MessageBox::setAnswerer(
        [](const desktop::MessageBox::Request &) { return desktop::MessageBox::Answer::No; });
    config::OwnConnections &own = testsupport::ownConnections();
    reelview::PlayerWindow window(own, config::DeploymentConfig::builtIn(), CLIPSNARE_BIN_DIR "/reelview");
    window.show();
    window.load({CLIPSNARE_FIXTURES "/not_media.flv"});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::child<QLabel>(window, "Label5")->text().contains("Cannot Play"); }, 10000));
    testsupport::waitUntil([] { return false; }, 300);
    testsupport::saveScreenshot(testsupport::grabScreen(), "reelview-cannot-play");
    EXPECT_GE(testsupport::child<QLabel>(window, "Label5")->width(),
              testsupport::child<QLabel>(window, "Label5")->sizeHint().width());
    EXPECT_LE(testsupport::child<QLabel>(window, "Label6")->x() + testsupport::child<QLabel>(window, "Label6")->width(),
              window.width())
        << "the name stays in the window";
    EXPECT_GE(testsupport::child<QLabel>(window, "Label6")->x(),
              testsupport::child<QLabel>(window, "Label5")->x()
                  + testsupport::child<QLabel>(window, "Label5")->width());
    const QLabel *note = testsupport::child<player::EmbeddedPlayer>(window, "ShockwaveFlash1")->note();
    ASSERT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().endsWith("unrecognized file format")) << note->text().toStdString();
    EXPECT_GE(note->width(), note->sizeHint().width()) << "the reason is shown whole";
    window.close();
    desktop::MessageBox::setAnswerer({});
}

// The association the player writes at its start works with the desktop's
// openers: a double click (xdg-open, gio open) on a file whose path has a
// space starts the player with that file.
TEST(ReelviewDesktop, OpenersStartThePlayerWithTheFile)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    {
        testsupport::RunningProgram first(CLIPSNARE_BIN_DIR "/reelview");
        const std::optional<QString> window = testsupport::visibleWindow(kTitle, 10000, first.process().processId());
        ASSERT_TRUE(window) << "the first start writes the association";
        testsupport::closeByWindowManager(*window);
        ASSERT_EQ(first.waitForExit(10000), 0);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("my videos"));
    const QString file = dir.filePath("my videos/a clip.flv");
    ASSERT_TRUE(QFile::copy(CLIPSNARE_FIXTURES "/clip.flv", file));

    const QString program = QFileInfo(CLIPSNARE_BIN_DIR "/reelview").canonicalFilePath();
    for (const QStringList &opener : {QStringList{"xdg-open"}, QStringList{"gio", "open"}}) {
        if (opener[0] == "xdg-open" && program.contains(' ')) {
            // xdg-open reads the program as the first word of the line, up to
            // the first space: no way of writing it serves a path with one.
            continue;
        }
        // xdg-open waits for the program it started; gio open does not. The
        // player outlives gio, so its output goes to files, not to pipes that
        // close with gio.
        QProcess open;
        open.setStandardOutputFile(QProcess::nullDevice());
        const QString log = dir.filePath(opener[0] + ".log");
        open.setStandardErrorFile(log);
        const auto errors = [&] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
        };
        open.start(opener[0], opener.mid(1) << file);
        // The player's window, known by the command line of its process.
        std::optional<QString> window, pid;
        QList<QByteArray> arguments;
        testsupport::waitUntil(
            [&] {
                const std::optional<QString> found =
                    testsupport::xdotool({"search", "--onlyvisible", "--name", "^" + kTitle + "$"});
                for (const QString &id : found ? found->split('\n', Qt::SkipEmptyParts) : QStringList{}) {
                    pid = testsupport::xdotool({"getwindowpid", id});
                    QFile commandLine("/proc/" + pid.value_or("0") + "/cmdline");
                    if (pid && commandLine.open(QIODevice::ReadOnly)) {
                        arguments = commandLine.readAll().split('\0');
                        if (arguments.size() >= 2 && QString::fromLocal8Bit(arguments[1]) == file) {
                            window = id;
                            return true;
                        }
                    }
                }
                return false;
            },
            15000);
        ASSERT_TRUE(window) << opener.join(' ').toStdString() << " started the player with the whole path: " << errors()
                            << " (last seen: " << QByteArray(arguments.join(' ')).toStdString() << ")";
        EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(arguments[0])).canonicalFilePath(), program);
        testsupport::waitUntil([] { return false; }, 500);
        testsupport::saveScreenshot(testsupport::grabScreen(), "reelview-opened-by-" + opener[0]);
        // What this checks is the start; the player is closed as a user
        // would, and ended should it linger (a sanitizer build has been seen
        // to keep tearing down past any sensible wait).
        testsupport::closeByWindowManager(*window);
        const bool ended = testsupport::waitUntil(
            [&] {
                QFile stat("/proc/" + *pid + "/stat");
                return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z "); // gone, or a zombie
            },
            10000);
        if (!ended)
            ::kill(pid->toInt(), SIGKILL);
        ASSERT_TRUE(open.state() == QProcess::NotRunning || open.waitForFinished(20000));
        if (ended) {
            EXPECT_EQ(open.exitCode(), 0) << opener.join(' ').toStdString() << ": " << errors();
        }
    }
}

} // namespace
