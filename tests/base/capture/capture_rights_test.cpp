// When the capture-rights hint is given: for a lack of rights only, and
// never to root, who has them.
#include "capture/capture_rights.h"
#include "support/without_rights.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Only "Operation not permitted" and "Permission denied" count as missing rights. A socket error
// of another cause, a device that is down, a bus connection failure or an empty string do not.
TEST(CaptureRights, OnlyALackOfRightsIsOne)
{
    const std::pair<const char *, bool> cases[] = {
        {"Failed to open Device (socket: Operation not permitted)", true},
        {"Failed to open Device (You don't have permission to capture on that device (socket: Operation not "
         "permitted))",
         true},
        {"Failed to open Device (/dev/bpf0: Permission denied)", true},
        {"Failed to open Device (Can't create raw socket: Address family not supported by protocol)", false},
        {"Failed to open Device (That device is not up)", false},
        {"Failed to open Device (Failed to get system bus: Failed to connect to socket)", false},
        {"", false},
    };
    for (const auto &[error, missing] : cases)
        EXPECT_EQ(capture::isMissingRights(error), missing) << error;
}

// Of an earlier and a later open error, a lack of rights wins in either order. Otherwise the later
// one is kept, and an empty earlier error also yields the later one.
TEST(CaptureRights, AScanTellsTheLackOfRightsOverAnAdaptersTrouble)
{
    const QString rights = "Failed to open Device (socket: Operation not permitted)";
    const QString down = "Failed to open Device (That device is not up)";
    const QString family = "Failed to open Device (Address family not supported by protocol)";
    EXPECT_EQ(capture::tellingOpenError("", down), down);
    EXPECT_EQ(capture::tellingOpenError(rights, down), rights) << "the later adapter's own trouble does not hide it";
    EXPECT_EQ(capture::tellingOpenError(down, rights), rights);
    EXPECT_EQ(capture::tellingOpenError(down, family), family) << "otherwise the latest";
}

// Installed by the package, the rights come from the package's question;
// anywhere else from the setcap line for the capture helper beside the
// program, never for the program itself.
TEST(CaptureRights, TheRemedyFitsHowTheProgramWasInstalled)
{
    // A program under /usr/lib/clipsnare is treated as installed by the package. The remedy is
    // dpkg-reconfigure plus adduser, with no setcap.
    const QString packaged = capture::rightsRemedy("/usr/lib/clipsnare/clipsnare");
    EXPECT_TRUE(packaged.contains("sudo dpkg-reconfigure clipsnare")) << packaged.toStdString();
    EXPECT_TRUE(packaged.contains("adduser $USER clipsnare"));
    EXPECT_FALSE(packaged.contains("setcap"));
    // Anywhere else, the setcap line names clipsnare-capture in the program's own directory, not
    // the program itself.
    const QString built = capture::rightsRemedy("/home/u/clipsnare/build/bin/clipsnare");
    EXPECT_TRUE(built.endsWith("sudo setcap cap_net_raw+eip /home/u/clipsnare/build/bin/clipsnare-capture"))
        << built.toStdString();
}

TEST(CaptureRights, TheHintIsForAnUnprivilegedProcessWithoutRights)
{
    const QString rights = "Failed to open Device (socket: Operation not permitted)";
    // An error that is not about rights never gets a hint, whoever runs the process.
    EXPECT_TRUE(capture::captureRightsHintFor("Failed to open Device (That device is not up)").isEmpty());
    if (geteuid() == 0) {
        EXPECT_TRUE(capture::captureRightsHintFor(rights).isEmpty()) << "root is told nothing it has";
        // As root, rights are dropped so the hint can be seen, then restored before checking, so
        // later tests run with root rights again.
        testsupport::WithoutRights nobody;
        ASSERT_TRUE(nobody.dropped());
        const QString hint = capture::captureRightsHintFor(rights);
        nobody.restore();
        EXPECT_TRUE(hint.contains("sudo setcap cap_net_raw+eip ")) << hint.toStdString();
    } else {
        EXPECT_TRUE(capture::captureRightsHintFor(rights).contains("sudo setcap"));
    }
}

} // namespace
