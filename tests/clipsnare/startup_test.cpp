// clipsnare's start-up routine with its message boxes and program starts
// answered by the test.
#include "config/setting_keys.h"
#include "config/settings_store.h"
#include "platform/message_box.h"
#include "platform/shell.h"
#include "clipsnare/startup.h"

#include <gtest/gtest.h>

namespace {

// Replaces the message box and program start with recorders. Every box is answered Ok and its text
// kept, and every start path is kept. Starts succeed unless startWorks is false, in which case the
// handler also writes an error text. TearDown clears both handlers.
class StartUp : public testing::Test {
protected:
    void SetUp() override
    {
        MessageBox::setAnswerer([this](const MessageBox::Request &r) {
            boxes << r.text;
            return MessageBox::Answer::Ok;
        });
        Shell::setStartHandler([this](const QString &path, const QStringList &arguments, QString *error) {
            started << path;
            // linkseek is expected to be started without arguments.
            EXPECT_TRUE(arguments.isEmpty());
            if (!startWorks && error)
                *error = "/opt/clipsnare/linkseek does not exist";
            return startWorks;
        });
    }
    void TearDown() override
    {
        MessageBox::setAnswerer({});
        Shell::setStartHandler({});
    }

    QStringList boxes, started;
    bool startWorks = true;
};

TEST_F(StartUp, FirstStartRunsLinkseekAndEnds)
{
    // With nothing stored, the first start shows one box, starts linkseek from the given
    // directory, writes FirstOpen as False and ends the program.
    EXPECT_EQ(runStartUp({}, "/opt/clipsnare"), StartNext::End);
    EXPECT_EQ(boxes, QStringList{"Please Restart Clipsnare After The Internet Connection Autodetection Setup..."});
    EXPECT_EQ(started, QStringList{"/opt/clipsnare/linkseek"});
    EXPECT_EQ(ReadSetting(SettingKey::FirstOpen), "False");
    // The next start opens the main window.
    boxes.clear();
    EXPECT_EQ(runStartUp({}, "/opt/clipsnare"), StartNext::MainWindow);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(ReadSetting(SettingKey::LastOpen).isEmpty());
}

TEST_F(StartUp, FirstStartWinsOverTheMediaLibrary)
{
    // -mlstart on the first start still runs only linkseek and leaves MLLastOpen unwritten.
    EXPECT_EQ(runStartUp({"-mlstart"}, "/opt/clipsnare"), StartNext::End);
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(ReadSetting(SettingKey::MLLastOpen).isEmpty());
}

// Without linkseek the user is told why and gets the main window; the next
// start tries again.
TEST_F(StartUp, MissingLinkseekOpensTheMainWindow)
{
    startWorks = false;
    EXPECT_EQ(runStartUp({}, "/opt/clipsnare"), StartNext::MainWindow);
    ASSERT_EQ(boxes.size(), 2);
    // The second box carries the start handler's error text.
    EXPECT_TRUE(boxes[1].startsWith("linkseek cannot be started: /opt/clipsnare/linkseek does not exist"))
        << boxes[1].toStdString();
    EXPECT_EQ(ReadSetting(SettingKey::FirstOpen), "True") << "not written";
    EXPECT_EQ(startKind({}), StartKind::FirstStart);
}

TEST_F(StartUp, CommandLinesAfterTheFirstStart)
{
    WriteSetting(SettingKey::FirstOpen, "False");
    // Only a single argument exactly equal to -mlstart opens the media library; a different case,
    // extra arguments or a trailing space all give the main window.
    const std::pair<QStringList, StartNext> cases[] = {
        {{"-mlstart"}, StartNext::MediaLibrary},
        {{}, StartNext::MainWindow},
        {{"-MLSTART"}, StartNext::MainWindow},
        {{"-mlstart", "x"}, StartNext::MainWindow},
        {{"-mlstart "}, StartNext::MainWindow},
    };
    for (const auto &[arguments, next] : cases)
        EXPECT_EQ(runStartUp(arguments, "/opt/clipsnare"), next) << arguments.join(' ').toStdString();
    // The media library start writes both of its settings.
    EXPECT_EQ(ReadSetting(SettingKey::MLFirstOpen), "False");
    EXPECT_FALSE(ReadSetting(SettingKey::MLLastOpen).isEmpty());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(StartUp, FirstOpenThatIsNotABooleanCountsAsFalse)
{
    // A FirstOpen value that is not a boolean does not make a first start.
    WriteSetting(SettingKey::FirstOpen, "maybe");
    EXPECT_EQ(startKind({}), StartKind::Normal);
}

} // namespace
