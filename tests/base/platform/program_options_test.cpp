// --help and --version of the window programs, read before anything else;
// every other command line is the program's own.
#include "platform/program_options.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

constexpr platform::ProgramHelp kProgram{.name = "reelview", .usage = "Usage: reelview [FILE | -openbox]\n"};

TEST(StandardOptions, AnsweredOnlyInFirstPlaceAndNeverAfterTwoDashes)
{
    struct Case {
        QStringList arguments;
        std::optional<int> status; // answered, with this exit status
        QStringList left; // what the program reads when not answered
    } cases[] = {
        {{"--help"}, 0, {}},
        {{"-h"}, 0, {}},
        {{"--version"}, 0, {}},
        {{"-V"}, 0, {}},
        {{}, std::nullopt, {}},
        {{"clip.flv"}, std::nullopt, {"clip.flv"}},
        {{"-openbox"}, std::nullopt, {"-openbox"}},
        {{"-mlstart"}, std::nullopt, {"-mlstart"}},
        {{"--", "--help"}, std::nullopt, {"--help"}},
        {{"--", "--"}, std::nullopt, {"--"}},
        {{"clip.flv", "--help"}, std::nullopt, {"clip.flv", "--help"}},
        {{"--helpful.flv"}, std::nullopt, {"--helpful.flv"}},
    };
    for (Case &c : cases) {
        const QString was = c.arguments.join(' ');
        testing::internal::CaptureStdout();
        const std::optional<int> status = platform::answerStandardOptions(kProgram, c.arguments);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << was.toStdString();
        if (!c.status) {
            EXPECT_EQ(c.arguments, c.left) << was.toStdString();
            EXPECT_EQ(printed, "") << was.toStdString();
        }
    }
}

TEST(StandardOptions, HelpAndVersionText)
{
    QStringList help{"--help"};
    testing::internal::CaptureStdout();
    platform::answerStandardOptions(kProgram, help);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Usage: reelview [FILE | -openbox]\n");
    QStringList version{"--version"};
    testing::internal::CaptureStdout();
    platform::answerStandardOptions(kProgram, version);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "reelview 1.00\n");
}

} // namespace
