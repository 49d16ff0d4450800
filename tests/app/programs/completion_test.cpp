// Shell completion as the shells load it: bash through bash-completion's
// own loader (so the file's name counts), fish and zsh by their rules. Names
// with spaces must stay one candidate each, and the options offered must be
// the ones each command takes.
#include "support/qt_printers.h"
#include "support/requirements.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

const QString kCompletions = CLIPSNARE_COMPLETION_DIR;

class Completion : public testing::Test {
protected:
    void SetUp() override
    {
        CLIPSNARE_REQUIRE(testsupport::Tool::Shells);
        ASSERT_TRUE(home_.isValid());
        // Where bash-completion looks for a user's own completions.
        const QString own = home_.filePath("bash-completion/completions");
        ASSERT_TRUE(QDir().mkpath(own));
        for (const char *program : {"clipsnare-cli", "clipsnare", "linkseek", "reelview"})
            ASSERT_TRUE(QFile::copy(kCompletions + "/bash/" + program, own + '/' + program));
        // The folder completed in, with spaces in its names.
        ASSERT_TRUE(QDir().mkpath(work_.filePath("My Videos")));
        for (const char *name : {"My Videos/clip one.pcap", "clip two.flv", "notes.txt"}) {
            QFile file(work_.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home_.path());
        environment.insert("BASH_COMPLETION_USER_DIR", home_.filePath("bash-completion"));
        environment.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        environment.insert("XDG_DATA_HOME", home_.filePath("data"));
        // The adapter names come from the program itself.
        environment.insert("PATH", CLIPSNARE_BIN_DIR ":" + environment.value("PATH"));
        return environment;
    }

    QStringList run(const QString &program, const QStringList &arguments) const
    {
        QProcess shell;
        shell.setProcessEnvironment(environment());
        shell.setWorkingDirectory(work_.path());
        shell.start(program, arguments);
        EXPECT_TRUE(shell.waitForFinished(30000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        return QString::fromUtf8(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // What bash offers for the words, the last one being completed.
    QStringList bash(const QStringList &words) const
    {
        return run("bash", QStringList{"--norc", "--noprofile", CLIPSNARE_COMPLETE_SCRIPT} + words);
    }

    // What fish offers for a command line (its candidates without their
    // descriptions).
    QStringList fish(const QString &line) const
    {
        QStringList candidates;
        const QString command =
            QStringLiteral("source '%1/fish/clipsnare-cli.fish'; complete -C '%2'").arg(kCompletions, line);
        for (const QString &candidate : run("fish", {"--no-config", "-c", command}))
            candidates << candidate.section('\t', 0, 0);
        return candidates;
    }

    // The words of the line an interactive bash holds after `keys` were
    // typed on its terminal (TAB included), as the command would get them.
    QStringList typed(const QByteArray &keys) const
    {
        QProcessEnvironment terminal = environment();
        terminal.insert("TERM", "dumb");
        QProcess shell;
        shell.setProcessEnvironment(terminal);
        shell.setWorkingDirectory(work_.path());
        shell.start("script", {"-q", "-c", "bash --norc --noprofile -i", "/dev/null"});
        // Ctrl+A goes to the line's start, where a printf shows its words.
        shell.write("source /usr/share/bash-completion/bash_completion\n" + keys + "\x01printf '[%s]\\n' \nexit\n");
        shell.closeWriteChannel();
        // A completion that went wrong leaves the shell asking; it is ended.
        EXPECT_TRUE(shell.waitForFinished(10000));
        QStringList words;
        for (QString line : QString::fromUtf8(shell.readAllStandardOutput()).split('\n')) {
            line.remove('\r');
            if (line.startsWith('[') && line.endsWith(']'))
                words << line.mid(1, line.size() - 2);
        }
        return words;
    }

    QTemporaryDir home_;
    QTemporaryDir work_;
};

QSet<QString> setOf(const QStringList &list)
{
    return {list.begin(), list.end()};
}

// The long options a command's --help lists in its option column.
QSet<QString> longOptionsOf(const QString &command)
{
    QProcess cli;
    cli.start(CLIPSNARE_BIN_DIR "/clipsnare-cli", {command, "--help"});
    EXPECT_TRUE(cli.waitForFinished(20000));
    QSet<QString> options;
    static const QRegularExpression optionColumn(R"(^ {2,6}(?:-\w, )?(--[\w-]+)(?: [A-Z']\S*)?(?:, (--[\w-]+))?)");
    for (const QString &line : QString::fromUtf8(cli.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch match = optionColumn.match(line);
        for (int group = 1; match.hasMatch() && group <= 2; ++group)
            if (!match.captured(group).isEmpty())
                options << match.captured(group);
    }
    return options;
}

QSet<QString> onlyLongOptions(const QStringList &candidates)
{
    QSet<QString> options;
    for (const QString &c : candidates)
        if (c.startsWith("--"))
            options << c;
    return options;
}

TEST_F(Completion, BashOffersWhatEachPlaceTakes)
{
    struct Case {
        QStringList words;
        QStringList offered;
    } cases[] = {
        {{"clipsnare-cli", ""}, {"adapters", "scan", "fetch", "help", "--help", "--version"}},
        {{"clipsnare-cli", "help", "s"}, {"scan"}},
        {{"clipsnare-cli", "scan", "--no-"}, {"--no-streams", "--no-media", "--no-config"}},
        // A folder with a space is one candidate (what the line becomes is
        // checked on a terminal below).
        {{"clipsnare-cli", "scan", "-r", "My"}, {"My Videos"}},
        {{"clipsnare-cli", "scan", "--keylog", "My"}, {"My Videos"}},
        {{"clipsnare-cli", "fetch", "--output-dir=M"}, {"My Videos"}},
        {{"clipsnare-cli", "fetch", "-O", ""}, {"My Videos"}},
        {{"clipsnare-cli", "fetch", "-o", "c"}, {"clip two.flv"}},
        {{"clipsnare-cli", "fetch", "--timeout", ""}, {}},
        {{"clipsnare", ""}, {"-mlstart", "--help", "--version"}},
        {{"linkseek", "--"}, {"--help", "--version"}},
        // FLV files and folders, not other files.
        {{"reelview", ""}, {"My Videos", "clip two.flv"}},
        {{"reelview", "-"}, {"-openbox", "--help", "--version"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(setOf(bash(c.words)), setOf(c.offered)) << c.words.join(' ').toStdString();
}

// What TAB makes of the line on a real terminal: names with spaces are
// quoted as the shell reads them back, and a folder is gone into.
TEST_F(Completion, TabOnATerminalCompletesNamesWithSpaces)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Script);
    struct Case {
        QByteArray keys;
        QStringList words;
    } cases[] = {
        {"clipsnare-cli scan -r My\t\t", {"clipsnare-cli", "scan", "-r", "My Videos/clip one.pcap"}},
        {"clipsnare-cli scan --keylog \"My V\t\t", {"clipsnare-cli", "scan", "--keylog", "My Videos/clip one.pcap"}},
        {"clipsnare-cli fetch --output-dir=M\t", {"clipsnare-cli", "fetch", "--output-dir=My Videos/"}},
        {"clipsnare-cli fetch -O \t", {"clipsnare-cli", "fetch", "-O", "My Videos/"}},
        {"reelview cl\t", {"reelview", "clip two.flv"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(typed(c.keys), c.words) << c.keys.toStdString();
}

TEST_F(Completion, BashNamesTheAdaptersTheProgramLists)
{
    EXPECT_TRUE(bash({"clipsnare-cli", "scan", "-i", "l"}).contains("lo"));
}

// Every long option of each command, no more: a new option without its
// completion fails here.
TEST_F(Completion, EachShellOffersEveryOptionOfEachCommand)
{
    for (const char *command : {"adapters", "scan", "fetch"}) {
        const QSet<QString> options = longOptionsOf(command);
        ASSERT_FALSE(options.isEmpty()) << command;
        EXPECT_EQ(onlyLongOptions(bash({"clipsnare-cli", command, "--"})), options) << command << " (bash)";
        EXPECT_EQ(onlyLongOptions(fish(QStringLiteral("clipsnare-cli %1 --").arg(command))), options)
            << command << " (fish)";
    }
    EXPECT_EQ(setOf(fish("clipsnare-cli ")), (QSet<QString>{"adapters", "scan", "fetch", "help"}));
}

// zsh finds the function through its #compdef line, and the file names
// every option the commands take.
TEST_F(Completion, ZshLoadsItsFunctionWithEveryOption)
{
    const QString load = QStringLiteral("fpath=('%1/zsh' $fpath); autoload -U compinit; compinit -u -D; "
                                        "print -r -- $_comps[clipsnare-cli]")
                             .arg(kCompletions);
    EXPECT_EQ(run("zsh", {"-f", "-c", load}), QStringList{"_clipsnare-cli"});
    EXPECT_TRUE(run("zsh", {"-n", kCompletions + "/zsh/_clipsnare-cli"}).isEmpty());

    QFile file(kCompletions + "/zsh/_clipsnare-cli");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const char *command : {"adapters", "scan", "fetch"})
        for (const QString &option : longOptionsOf(command))
            EXPECT_TRUE(text.contains(option)) << command << ' ' << option.toStdString();
}

} // namespace
