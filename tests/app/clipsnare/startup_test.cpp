// clipsnare's start-up routine with its message boxes and program starts
// answered by the test.
#include "clipsnare/startup.h"
#include "config/setting_keys.h"
#include "config/settings_store.h"
#include "desktop/message_box.h"
#include "desktop/shell.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Replaces message boxes and program starts with recorders: each box's text goes to boxes and is
// answered Ok, and each start's path goes to started. startWorks decides whether a start succeeds;
// when it does not, the error text is written for the caller. TearDown removes both hooks so other
// tests get the real ones.
class StartUp : public testing::Test {
protected:
    void SetUp() override
    {
        desktop::MessageBox::setAnswerer([this](const desktop::MessageBox::Request &r) {
            boxes << r.text;
            return desktop::MessageBox::Answer::Ok;
        });
        desktop::Shell::setStartHandler([this](const QString &path, const QStringList &arguments, QString *error) {
            started << path;
            // No start may pass any arguments.
            EXPECT_TRUE(arguments.isEmpty());
            // The error pointer may be null, so it is only written when one is given.
            if (!startWorks && error)
                *error = "/opt/clipsnare/linkseek does not exist";
            return startWorks;
        });
    }
    void TearDown() override
    {
        desktop::MessageBox::setAnswerer({});
        desktop::Shell::setStartHandler({});
    }

    QStringList boxes, started;
    bool startWorks = true;
};

TEST_F(StartUp, FirstStartRunsLinkseekAndEnds)
{
    // The first start shows exactly one box, starts linkseek under the given directory, writes
    // FirstOpen as False and returns End.
    EXPECT_EQ(clipsnare::runStartUp({}, "/opt/clipsnare"), clipsnare::StartNext::End);
    EXPECT_EQ(boxes, QStringList{"Please Restart Clipsnare After The Internet Connection Autodetection Setup..."});
    EXPECT_EQ(started, QStringList{"/opt/clipsnare/linkseek"});
    EXPECT_EQ(config::ReadSetting(config::SettingKey::FirstOpen), "False");
    // The next start opens the main window.
    boxes.clear();
    // With FirstOpen now False, the next start shows no box, returns MainWindow and writes
    // LastOpen.
    EXPECT_EQ(clipsnare::runStartUp({}, "/opt/clipsnare"), clipsnare::StartNext::MainWindow);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(config::ReadSetting(config::SettingKey::LastOpen).isEmpty());
}

TEST_F(StartUp, FirstStartWinsOverTheMediaLibrary)
{
    // On a first start "-mlstart" is ignored: only linkseek is started, and the media library's
    // LastOpen setting stays unwritten.
    EXPECT_EQ(clipsnare::runStartUp({"-mlstart"}, "/opt/clipsnare"), clipsnare::StartNext::End);
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(config::ReadSetting(config::SettingKey::MLLastOpen).isEmpty());
}

// Without linkseek the user is told why and gets the main window; the next
// start tries again.
TEST_F(StartUp, MissingLinkseekOpensTheMainWindow)
{
    startWorks = false;
    EXPECT_EQ(clipsnare::runStartUp({}, "/opt/clipsnare"), clipsnare::StartNext::MainWindow);
    // Two boxes are shown, and the second one begins with the error text the start handler set in
    // SetUp.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].startsWith("linkseek cannot be started: /opt/clipsnare/linkseek does not exist"))
        << boxes[1].toStdString();
    // FirstOpen stays True, so startKind still reports a first start and the next run tries
    // linkseek again.
    EXPECT_EQ(config::ReadSetting(config::SettingKey::FirstOpen), "True") << "not written";
    EXPECT_EQ(clipsnare::startKind({}), clipsnare::StartKind::FirstStart);
}

TEST_F(StartUp, CommandLinesAfterTheFirstStart)
{
    config::WriteSetting(config::SettingKey::FirstOpen, "False");
    // Only a single argument that is exactly "-mlstart" selects the media library; other letter
    // case, an extra argument or a trailing space all give the main window.
    const std::pair<QStringList, clipsnare::StartNext> cases[] = {
        {{"-mlstart"}, clipsnare::StartNext::MediaLibrary}, {{}, clipsnare::StartNext::MainWindow},
        {{"-MLSTART"}, clipsnare::StartNext::MainWindow},   {{"-mlstart", "x"}, clipsnare::StartNext::MainWindow},
        {{"-mlstart "}, clipsnare::StartNext::MainWindow},
    };
    for (const auto &[arguments, next] : cases)
        EXPECT_EQ(clipsnare::runStartUp(arguments, "/opt/clipsnare"), next) << arguments.join(' ').toStdString();
    // Running the media-library start also wrote its own first-open and last-open settings.
    EXPECT_EQ(config::ReadSetting(config::SettingKey::MLFirstOpen), "False");
    EXPECT_FALSE(config::ReadSetting(config::SettingKey::MLLastOpen).isEmpty());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(StartUp, FirstOpenThatIsNotABooleanCountsAsFalse)
{
    // A FirstOpen value that is neither True nor False counts as False, so startKind reports a
    // normal start.
    config::WriteSetting(config::SettingKey::FirstOpen, "maybe");
    EXPECT_EQ(clipsnare::startKind({}), clipsnare::StartKind::Normal);
}

} // namespace
