// Every program answers --help and --version and ends, before it needs a
// display; the window programs' own command lines stay theirs.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

struct ProgramRun {
    int status = -1;
    QByteArray out, err;
};

// Without a display or a platform plugin to fall back on: a window program
// that built its application first would abort here.
ProgramRun runWithoutDisplay(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(QStringLiteral(CLIPSNARE_BIN_DIR "/") + program, arguments);
    if (!process.waitForFinished(20000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

TEST(ProgramCommandLines, EveryProgramAnswersHelpAndVersionWithoutADisplay)
{
    for (const char *program : {"clipsnare", "linkseek", "reelview", "clipsnare-cli"}) {
        for (const char *help : {"--help", "-h"}) {
            const ProgramRun run = runWithoutDisplay(program, {help});
            EXPECT_EQ(run.status, 0) << program << ' ' << help << ": " << run.err.toStdString();
            const QByteArray usage = "Usage: " + QByteArray(program);
            EXPECT_TRUE(run.out.startsWith(usage + ' ') || run.out.startsWith(usage + '\n')) << run.out.toStdString();
            EXPECT_EQ(run.err, "") << program;
        }
        for (const char *version : {"--version", "-V"}) {
            const ProgramRun run = runWithoutDisplay(program, {version});
            EXPECT_EQ(run.status, 0) << program << ' ' << version;
            EXPECT_EQ(run.out, QByteArray(program) + " 1.00\n");
        }
    }
}

// Help that cannot be written is no success.
TEST(ProgramCommandLines, HelpIntoAFullDiskFails)
{
    for (const char *program : {"clipsnare", "linkseek", "reelview"}) {
        QProcess process;
        process.setStandardOutputFile("/dev/full");
        process.start(QStringLiteral(CLIPSNARE_BIN_DIR "/") + program, {"--help"});
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(process.exitCode(), 0) << program;
    }
}

// "reelview -- --help" is a request to play a file of that name: the player
// goes on to open its window (and, with no display, fails at that), where
// help would have ended at once with status 0.
TEST(ProgramCommandLines, AfterTwoDashesTheNameIsAFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(CLIPSNARE_FIXTURES "/clip.flv", folder.filePath("--help")));
    const ProgramRun run = runWithoutDisplay("reelview", {"--", "--help"}, folder.path());
    EXPECT_EQ(run.out, "") << "no help printed";
    EXPECT_NE(run.status, 0) << "it went on to need a display";
    EXPECT_TRUE(run.err.contains("could not connect to display") || run.err.contains("xcb")) << run.err.toStdString();
}

} // namespace
