// The tests' requirements: a missing tool skips a test on a developer's
// machine and fails it where CI promised the tool.
#include "support/requirements.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Sets an environment variable for the life of the object.
class Setting {
public:
    Setting(const char *name, const QByteArray &value)
        : name_(name), before_(qgetenv(name)), was_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~Setting()
    {
        if (was_)
            qputenv(name_, before_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    QByteArray before_;
    bool was_;
};

void requireChromium()
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Chromium);
}

TEST(Requirements, WhetherThisIsCi)
{
    struct Case {
        const char *value;
        bool ci;
    };
    const Case cases[] = {{"true", true}, {"1", true}, {"yes", true}, {"", false}, {"0", false}, {"false", false}};
    for (const Case &c : cases) {
        Setting ci("CI", c.value);
        EXPECT_EQ(testsupport::inCi(), c.ci) << c.value;
    }
}

TEST(Requirements, AMissingToolIsNamedWithItsPackage)
{
    QTemporaryDir empty;
    Setting path("PATH", empty.path().toLocal8Bit());
    EXPECT_EQ(testsupport::missingTools({testsupport::Tool::Chromium, testsupport::Tool::Ffmpeg}),
              "chromium (Debian package chromium), ffmpeg and ffprobe (Debian package ffmpeg)");
}

TEST(Requirements, UnderCiAMissingToolFailsTheTest)
{
    QTemporaryDir empty;
    Setting path("PATH", empty.path().toLocal8Bit());
    Setting ci("CI", "true");
    EXPECT_FATAL_FAILURE(requireChromium(), "the install list promises chromium (Debian package chromium)");
}

} // namespace
