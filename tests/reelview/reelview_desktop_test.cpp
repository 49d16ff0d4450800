// reelview on a real desktop: a clip from the command line shows its
// picture; the settings panel over it.
#include "platform/message_box.h"
#include "player/embedded_player.h"
#include "reelview/form1.h"
#include "support/desktop.h"
#include "support/qt_printers.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>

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

} // namespace
