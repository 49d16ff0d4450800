// linkseek on a real desktop while it listens.
#include "capture/pktwell_loader.h"
#include "controls/button.h"
#include "desktop/message_box.h"
#include "linkseek/adapter_search_window.h"
#include "support/controls.h"
#include "support/desktop.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace {

TEST(LinkseekDesktop, ListeningWindow)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Desktop);
    desktop::MessageBox::setAnswerer(
        [](const desktop::MessageBox::Request &) { return desktop::MessageBox::Answer::No; });
    capture::Pktwell library;
    config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    config.searchHost.clear();
    linkseek::AdapterSearchWindow window(library, config);
    window.show();
    testsupport::child<QLineEdit>(window, "Text1")->setText("0");
    testsupport::child<controls::Button>(window, "Button1")->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::child<QLabel>(window, "Label6")->text().startsWith("Listening - "); }, 20000));
    testsupport::waitUntil([] { return false; }, 600);
    testsupport::saveScreenshot(testsupport::grabScreen(), "linkseek");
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

} // namespace
