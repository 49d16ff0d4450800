// The command line as terminal users expect it: getopt_long's conventions,
// help and version, a usage error's reason before where the help is, and
// standard output checked as it is written.
#include "cli/commands.h"
#include "cli/options.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kCli = CLIPSNARE_BIN_DIR "/clipsnare-cli";

struct CliRun {
    int status = -1;
    QByteArray out, err;
};

// Gives status -1 when the process did not exit normally (a crash, say), so a crash can never pass
// as an expected exit code; an empty folder leaves the working directory as inherited.
CliRun run(const QStringList &arguments, const QString &folder = {})
{
    QProcess cli;
    if (!folder.isEmpty())
        cli.setWorkingDirectory(folder);
    cli.start(kCli, arguments);
    cli.waitForFinished(20000);
    return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1, cli.readAllStandardOutput(),
            cli.readAllStandardError()};
}

// A made-up option table for the parser tests alone. Only "header" has repeats set, so it is the
// only option allowed more than once. Options without a valueName (quiet, verbose) take no value.
// "timeout" has no short form.
constexpr cli::Option kOptions[] = {
    {.longName = "output", .shortName = 'o', .valueName = "FILE"},
    {.longName = "header", .shortName = 'H', .valueName = "FIELD", .repeats = true},
    {.longName = "quiet", .shortName = 'q'},
    {.longName = "verbose", .shortName = 'v'},
    {.longName = "timeout", .valueName = "SECONDS"},
};

TEST(CliOptions, TheGetoptLongConventions)
{
    struct Case {
        QStringList arguments;
        std::map<QString, QStringList> values;
        QStringList operands;
    };
    // Each case gives the arguments, the values expected per long name, and the operands. Flags
    // without a value are stored as one empty string. "URL -o a.mp4" shows options after operands
    // are still parsed. "-qvo f" shows a cluster whose last letter takes the next argument. "--"
    // ends option parsing, so "-o" and "--quiet" after it become operands. A lone "-" stays an
    // operand. In "--output --quiet" the option's required value is taken as it comes, even though
    // it looks like an option.
    const Case cases[] = {
        {{"--output=a.mp4", "URL"}, {{"output", {"a.mp4"}}}, {"URL"}},
        {{"--output", "a.mp4", "URL"}, {{"output", {"a.mp4"}}}, {"URL"}},
        {{"-o", "a.mp4", "URL"}, {{"output", {"a.mp4"}}}, {"URL"}},
        {{"-oa.mp4", "URL"}, {{"output", {"a.mp4"}}}, {"URL"}},
        {{"URL", "-o", "a.mp4"}, {{"output", {"a.mp4"}}}, {"URL"}},
        {{"--output=", "URL"}, {{"output", {""}}}, {"URL"}},
        {{"--timeout=30"}, {{"timeout", {"30"}}}, {}},
        {{"-qv"}, {{"quiet", {""}}, {"verbose", {""}}}, {}},
        {{"-qvo", "f"}, {{"quiet", {""}}, {"verbose", {""}}, {"output", {"f"}}}, {}},
        {{"-H", "A: 1", "--header=B: 2"}, {{"header", {"A: 1", "B: 2"}}}, {}},
        {{"-o", "-"}, {{"output", {"-"}}}, {}},
        {{"-", "--", "-o", "--quiet"}, {}, {"-", "-o", "--quiet"}},
        {{"--output", "--quiet"}, {{"output", {"--quiet"}}}, {}},
    };
    for (const Case &c : cases) {
        QString error;
        const std::optional<cli::ParsedOptions> parsed = cli::parseOptions(c.arguments, kOptions, &error);
        ASSERT_TRUE(parsed) << c.arguments.join(' ').toStdString() << ": " << error.toStdString();
        // std::map compares keys and their value lists in order, so a repeated header must keep
        // the order the user gave it in.
        EXPECT_EQ(parsed->values, c.values) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed->operands, c.operands) << c.arguments.join(' ').toStdString();
    }
}

TEST(CliOptions, WhatBreaksThemIsNamed)
{
    struct Case {
        QStringList arguments;
        const char *error;
    };
    // The message names the spelling the user typed, not the canonical one. In "-o a --output=b"
    // the second use is reported as '--output', and in "-qx" the unknown letter is picked out of
    // the cluster as '-x'.
    const Case cases[] = {
        {{"--outptu=x"}, "unknown option '--outptu'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-qx"}, "unknown option '-x'"},
        {{"--output"}, "option '--output' needs a value (FILE)"},
        {{"-o"}, "option '-o' needs a value (FILE)"},
        {{"--quiet=yes"}, "option '--quiet' takes no value"},
        {{"-o", "a", "--output=b"}, "option '--output' may be given only once"},
        {{"-o", "a", "-ob"}, "option '-o' may be given only once"},
        {{"-q", "-q"}, "option '-q' may be given only once"},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(cli::parseOptions(c.arguments, kOptions, &error)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(error, c.error) << c.arguments.join(' ').toStdString();
    }
}

// Each usage error says its reason first, on standard error after the
// program's name, then where the help is, and exits with 2; nothing goes to
// standard output.
TEST(CliUsage, TheReasonFirstThenWhereTheHelpIs)
{
    struct Case {
        QStringList arguments;
        const char *reason;
        const char *help;
    };
    // Once a command is known, the reason carries its name after the program's, and the hint
    // points at that command's own help. Errors found after parsing, such as two options that
    // exclude each other or a bad link scheme, follow the same form.
    const Case cases[] = {
        {{}, "clipsnare-cli: no command given", "Try 'clipsnare-cli --help'"},
        {{"nonsense"}, "clipsnare-cli: unknown command 'nonsense'", "Try 'clipsnare-cli --help'"},
        {{"--nonsense"}, "clipsnare-cli: unknown option '--nonsense'", "Try 'clipsnare-cli --help'"},
        {{"help", "nonsense"}, "clipsnare-cli: unknown command 'nonsense'", "Try 'clipsnare-cli --help'"},
        {{"adapters", "extra"},
         "clipsnare-cli: adapters: unexpected argument 'extra'",
         "Try 'clipsnare-cli adapters --help'"},
        {{"scan", "-r", "a", "-r", "b"},
         "clipsnare-cli: scan: option '-r' may be given only once",
         "Try 'clipsnare-cli scan --help'"},
        {{"scan", "-r", "a", "-i", "lo"},
         "clipsnare-cli: scan: -r and -i exclude each other",
         "Try 'clipsnare-cli scan --help'"},
        {{"scan", "--media", "--no-media"},
         "clipsnare-cli: scan: --media and --no-media exclude each other",
         "Try 'clipsnare-cli scan --help'"},
        {{"scan", "--json=yes"},
         "clipsnare-cli: scan: option '--json' takes no value",
         "Try 'clipsnare-cli scan --help'"},
        {{"fetch"}, "clipsnare-cli: fetch: no link given", "Try 'clipsnare-cli fetch --help'"},
        {{"fetch", "http://a/x", "http://b/y"},
         "clipsnare-cli: fetch: one link at a time",
         "Try 'clipsnare-cli fetch --help'"},
        {{"fetch", "ftp://h/a.flv"},
         "clipsnare-cli: fetch: ftp:// links cannot be fetched",
         "Try 'clipsnare-cli fetch --help'"},
        {{"fetch", "file:///etc/passwd"},
         "clipsnare-cli: fetch: file:// links cannot be fetched",
         "Try 'clipsnare-cli fetch --help'"},
        {{"fetch", "--timeout=0", "http://h/a"},
         "clipsnare-cli: fetch: --timeout takes a whole number of seconds",
         "Try 'clipsnare-cli fetch --help'"},
        {{"fetch", "--max-time", "x", "http://h/a"},
         "clipsnare-cli: fetch: --max-time takes a whole number",
         "Try 'clipsnare-cli fetch --help'"},
        {{"fetch", "-H", "no colon", "http://h/a"},
         "clipsnare-cli: fetch: --header takes NAME: VALUE",
         "Try 'clipsnare-cli fetch --help'"},
        {{"fetch", "--progress", "--no-progress", "http://h/a"},
         "clipsnare-cli: fetch: --progress and --no-progress exclude each other",
         "Try 'clipsnare-cli fetch --help'"},
    };
    for (const Case &c : cases) {
        const CliRun r = run(c.arguments);
        const QList<QByteArray> lines = r.err.split('\n');
        EXPECT_EQ(r.status, 2) << c.arguments.join(' ').toStdString();
        // QByteArray::split on "reason\nhint\n" yields three elements, the last one empty, so
        // between 2 and 3 elements means exactly a reason line and a hint line, with nothing
        // printed after them.
        ASSERT_GE(lines.size(), 2) << r.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(c.reason)) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(c.help)) << lines[1].toStdString();
        EXPECT_LE(lines.size(), 3) << "no help text after the reason: " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

// Every command answers -h and --help on standard output with status 0, the
// program its version, and "help COMMAND" as COMMAND --help does.
TEST(CliUsage, HelpAndVersion)
{
    // Help wins over everything else given with it: "scan -r x.pcap --help" prints scan's help
    // instead of scanning. The version line is matched with its newline, so nothing may follow it
    // on that line.
    const std::pair<QStringList, const char *> cases[] = {
        {{"--help"}, "Usage: clipsnare-cli [-h | -V] COMMAND"},
        {{"-h"}, "Usage: clipsnare-cli [-h | -V] COMMAND"},
        {{"help"}, "Usage: clipsnare-cli [-h | -V] COMMAND"},
        {{"--version"}, "clipsnare-cli 1.00\n"},
        {{"-V"}, "clipsnare-cli 1.00\n"},
        {{"adapters", "--help"}, "Usage: clipsnare-cli adapters"},
        {{"scan", "-h"}, "Usage: clipsnare-cli scan"},
        {{"help", "scan"}, "Usage: clipsnare-cli scan"},
        {{"scan", "-r", "x.pcap", "--help"}, "Usage: clipsnare-cli scan"},
        {{"fetch", "--help"}, "Usage: clipsnare-cli fetch"},
        {{"help", "fetch"}, "Usage: clipsnare-cli fetch"},
    };
    for (const auto &[arguments, expected] : cases) {
        // Calls cli::run inside the test process rather than the binary, with gtest's capture
        // catching both streams, so the command functions are checked directly.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = cli::run(arguments);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // All three help forms and the version must exit 0 and write nothing to standard error,
        // since help asked for is not a usage error.
        EXPECT_EQ(status, 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE(out.starts_with(expected)) << out;
        EXPECT_TRUE(err.empty()) << err;
    }
}

// What is printed must have arrived: help into a full disk fails with the
// reason and the write failure's status.
TEST(CliUsage, OutputThatCannotBeWrittenIsNoSuccess)
{
    QProcess cli;
    // Every write to /dev/full fails with ENOSPC, so the help text cannot be delivered. The
    // program must notice the failed write, exit with its write-failure status 7 rather than 0,
    // and name the system's reason on standard error.
    cli.setStandardOutputFile("/dev/full");
    cli.start(kCli, {"--help"});
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 7);
    EXPECT_TRUE(cli.readAllStandardError().contains("clipsnare-cli: cannot write to standard output: No space left"));
}

} // namespace
