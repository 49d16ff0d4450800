// reelview on a real desktop: a clip from the command line shows its
// picture; the settings panel over it.
#include "config/setting_keys.h"
#include "platform/message_box.h"
#include "player/embedded_player.h"
#include "reelview/form1.h"
#include "support/desktop.h"
#include "support/desktop_programs.h"
#include "support/qt_printers.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>

namespace {

TEST(ReelviewDesktop, ClipFromTheCommandLineShowsItsPicture)
{
    if (!testsupport::onDesktop())
        GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    platform::MessageBox::setAnswerer(
        [](const platform::MessageBox::Request &) { return platform::MessageBox::Answer::No; });
    reelview::Form1 window(config::DeploymentConfig::builtIn(), CLIPSNARE_BIN_DIR "/reelview");
    window.show();
    window.load({CLIPSNARE_FIXTURES "/clip.flv"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.ShockwaveFlash1->position() > 1.0; }, 15000));
    QImage screen = testsupport::grabScreen();
    testsupport::saveScreenshot(screen, "reelview");
    EXPECT_EQ(window.Label6->text(), "File : clip.flv");
    EXPECT_GT(testsupport::drawnShare(screen, testsupport::screenRect(window.ShockwaveFlash1->videoArea()), Qt::black),
              0.5)
        << "the picture, not a black area";

    window.showSettings();
    testsupport::waitUntil([] { return false; }, 500);
    screen = testsupport::grabScreen();
    testsupport::saveScreenshot(screen, "reelview-settings");
    EXPECT_TRUE(QRect(QPoint(0, 0), window.size()).contains(window.Picture1->geometry()));
    for (QLabel *label : window.Picture1->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
    window.close();
    platform::MessageBox::setAnswerer({});
}

const QString kTitle = "Vexlund FLV Player 1.00";

// Once "Stay On Top" is stored, the player still shows at its start (with a
// clip from the command line, as a double click on a file starts it).
TEST(ReelviewDesktop, StayOnTopStillShowsTheWindow)
{
    if (!testsupport::onDesktop())
        GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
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
    if (!testsupport::onDesktop())
        GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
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
    if (!testsupport::onDesktop())
        GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    platform::MessageBox::setAnswerer(
        [](const platform::MessageBox::Request &) { return platform::MessageBox::Answer::No; });
    reelview::Form1 window(config::DeploymentConfig::builtIn(), CLIPSNARE_BIN_DIR "/reelview");
    window.show();
    window.load({});
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isActiveWindow() || window.isVisible(); }, 5000));
    testsupport::waitUntil([] { return false; }, 300);
    testsupport::clickAt(testsupport::screenRect(window.ShockwaveFlash1->videoArea()).center(), 3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.mnuPop->isVisible(); }, 3000)) << "the player's menu";
    testsupport::saveScreenshot(testsupport::grabScreen(), "reelview-menu");
    window.mnuPop->close();

    window.showSettings();
    testsupport::waitUntil([] { return false; }, 300);
    const bool onTop = window.Check2->isChecked(), associate = window.Check1->isChecked();
    testsupport::clickAt(testsupport::screenRect(window.Label4).center(), 3);
    testsupport::clickAt(testsupport::screenRect(window.Label2).center(), 3);
    testsupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(window.Check2->isChecked(), onTop) << "a right click on \"Stay On Top\" is no click";
    EXPECT_EQ(window.Check1->isChecked(), associate);
    testsupport::clickAt(testsupport::screenRect(window.Label4).center(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.Check2->isChecked() != onTop; }, 3000)) << "a left click is";
    window.Check2_Click(); // back as it was
    window.close();
    platform::MessageBox::setAnswerer({});
}

// A file it cannot play: the strip says so and why, whole, beside the name.
TEST(ReelviewDesktop, AFileItCannotPlaySaysWhy)
{
    if (!testsupport::onDesktop())
        GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    platform::MessageBox::setAnswerer(
        [](const platform::MessageBox::Request &) { return platform::MessageBox::Answer::No; });
    reelview::Form1 window(config::DeploymentConfig::builtIn(), CLIPSNARE_BIN_DIR "/reelview");
    window.show();
    window.load({CLIPSNARE_FIXTURES "/not_media.flv"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.Label5->text().contains("Cannot Play"); }, 10000));
    testsupport::waitUntil([] { return false; }, 300);
    testsupport::saveScreenshot(testsupport::grabScreen(), "reelview-cannot-play");
    EXPECT_GE(window.Label5->width(), window.Label5->sizeHint().width());
    EXPECT_LE(window.Label6->x() + window.Label6->width(), window.width()) << "the name stays in the window";
    EXPECT_GE(window.Label6->x(), window.Label5->x() + window.Label5->width());
    const QLabel *note = window.ShockwaveFlash1->note();
    ASSERT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().endsWith("unrecognized file format")) << note->text().toStdString();
    EXPECT_GE(note->width(), note->sizeHint().width()) << "the reason is shown whole";
    window.close();
    platform::MessageBox::setAnswerer({});
}

} // namespace
