/*
 * Loads the deployment configuration, in which DeploymentConfig::load lays an INI file over the
 * builtIn() values and reports trouble through a warning string. A missing, malformed or
 * non-regular file leaves every value at its built-in one. pathAmong and defaultPath choose which
 * file is read, taking the environment's path first, then one beside the program, then the
 * system's. One test passes a loaded configuration through sitePatternsFrom into a RuleTable, to
 * show that a file's patterns and labels reach the site rules. The PrintTo overload makes failed
 * comparisons print whole configurations.
 */
#include "config/deployment_config.h"
#include "rules/site_patterns.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <ostream>

namespace config {

// Whole configurations in failure messages, field by field.
void PrintTo(const DeploymentConfig &c, std::ostream *os)
{
    *os << "{" << c.updateHost.toStdString() << ", " << c.webSiteHost.toStdString() << ", "
        << c.makerEmail.toStdString() << ", " << c.searchHost.toStdString() << ", " << c.youtubeSiteName.toStdString()
        << ", " << c.youtubeSiteHost.toStdString() << ", " << c.youtubeVideoHost.toStdString() << ", rules:";
    for (const QString &rule : c.rules)
        *os << " " << rule.toStdString();
    *os << ", " << c.rule7Label.toStdString() << ", " << c.rule10Label.toStdString()
        << ", encrypted: " << c.encryptedHosts.join(' ').toStdString() << "}";
}

} // namespace config

namespace {

// Every call writes the same deployment.ini in dir, so later writes replace earlier content at one
// path.
QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    QString path = dir.filePath("deployment.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

TEST(DeploymentConfig, MissingFileKeepsDefaultsWithAWarning)
{
    QString warning;
    // The path does not exist, so load must warn and return the built-in values.
    const config::DeploymentConfig c = config::DeploymentConfig::load("/nonexistent/deployment.ini", &warning);
    EXPECT_FALSE(warning.isEmpty());
    EXPECT_EQ(c.updateHost, config::DeploymentConfig::builtIn().updateHost);
    EXPECT_EQ(c.rules, config::DeploymentConfig::builtIn().rules);
}

TEST(DeploymentConfig, MalformedFileKeepsDefaultsWithAWarning)
{
    QTemporaryDir dir;
    QString warning;
    // sizeof junk - 1 drops only the NUL that the literal appends. Passing the length keeps the
    // embedded NULs, where a C-string constructor would stop at the first one.
    static const char junk[] = "\x00\x01\xff[Servers\nUpdateHost=evil\n[[[\x00";
    const config::DeploymentConfig c =
        config::DeploymentConfig::load(writeFile(dir, QByteArray(junk, sizeof junk - 1)), &warning);
    // The file names UpdateHost, yet because the whole file is refused, none of its keys are
    // taken.
    EXPECT_TRUE(warning.contains("malformed")) << warning.toStdString();
    EXPECT_EQ(c.updateHost, config::DeploymentConfig::builtIn().updateHost);
}

TEST(DeploymentConfig, FileOverridesOnlyWhatItNames)
{
    QTemporaryDir dir;
    QString warning;
    // The file names only UpdateHost, Rule5, an emptied Rule11 and Rule7Label. Every other field
    // must stay at its built-in value.
    const config::DeploymentConfig c = config::DeploymentConfig::load(
        writeFile(
            dir,
            "[Servers]\nUpdateHost=upd.example:8080\n[Sites]\nRule5=.cdn.example\nRule11=\nRule7Label=TV.EXAMPLE\n"),
        &warning);
    EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
    EXPECT_EQ(c.updateHost, "upd.example:8080");
    // updateHostName drops the ":8080" port from updateHost.
    EXPECT_EQ(c.updateHostName(), "upd.example");
    EXPECT_EQ(c.rules[5], ".cdn.example");
    // An empty value replaces the default rather than falling back to it.
    EXPECT_TRUE(c.rules[11].isEmpty());
    EXPECT_EQ(c.rules[6], config::DeploymentConfig::builtIn().rules[6]);
    EXPECT_EQ(c.webSiteHost, config::DeploymentConfig::builtIn().webSiteHost);

    // The rule table is built from the loaded configuration, so it reflects both the emptied
    // Rule11 and the new Rule7Label.
    const rules::RuleTable table(rules::sitePatternsFrom(c));
    bool rule11 = false;
    std::string rule7Label;
    for (const rules::SiteRule &r : table.siteRules()) {
        rule11 |= r.number == 11;
        if (r.number == 7)
            rule7Label = r.label;
    }
    EXPECT_FALSE(rule11) << "an emptied pattern switches its rule off";
    // The file's label appears with the rule's bracketed suffix appended after it.
    EXPECT_EQ(rule7Label, "TV.EXAMPLE [CBS TV]");
}

// Values are plain text: no lists, quotes or escapes. Comments are whole
// lines, or start at " ;" after a value.
TEST(DeploymentConfig, ValuesAreReadAsPlainText)
{
    QTemporaryDir dir;
    QString warning;
    // The file mixes CRLF and LF endings, blanks around '=', a trailing " ;" comment, and '#' and
    // ';' comment lines.
    const config::DeploymentConfig c = config::DeploymentConfig::load(
        writeFile(dir, "; a comment\r\n[Servers]\r\nUpdateHost = upd.example:8080   ; the update server\r\n"
                       "# another comment\nWebSiteHost=\"quoted\"\n[Sites]\nRule11=example.com,\nRule12=a,b\n"
                       "Rule13=back\\slash\n"),
        &warning);
    EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
    EXPECT_EQ(c.updateHost, "upd.example:8080");
    EXPECT_EQ(c.webSiteHost, "\"quoted\"");
    EXPECT_EQ(c.rules[11], "example.com,") << "a trailing comma does not make a list";
    EXPECT_EQ(c.rules[12], "a,b");
    EXPECT_EQ(c.rules[13], "back\\slash");
}

TEST(DeploymentConfig, WhatIsNotAnIniFileKeepsTheDefaults)
{
    QTemporaryDir dir;
    // There are four refusals: a stray line, an unclosed section, a NUL byte, and bytes that are
    // not UTF-8. Each one leaves updateHost at its built-in value.
    for (const QByteArray &content :
         {QByteArray("[Servers]\nUpdateHost=evil\njust words\n"), QByteArray("[Servers\nUpdateHost=evil\n"),
          QByteArray("[Servers]\nUpdateHost=ev\0il\n", 27), QByteArray("[Servers]\nUpdateHost=\xff\xfe\n")}) {
        QString warning;
        const config::DeploymentConfig c = config::DeploymentConfig::load(writeFile(dir, content), &warning);
        EXPECT_TRUE(warning.contains("malformed")) << content.toStdString();
        EXPECT_EQ(c.updateHost, config::DeploymentConfig::builtIn().updateHost);
    }
    const QString fifo = dir.filePath("fifo.ini");
    // Opening a FIFO for reading blocks until a writer appears, so load must refuse it without
    // opening it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString warning;
    const config::DeploymentConfig c = config::DeploymentConfig::load(fifo, &warning);
    EXPECT_TRUE(warning.contains("cannot be read")) << "a FIFO is never opened";
    EXPECT_EQ(c.updateHost, config::DeploymentConfig::builtIn().updateHost);
}

// The environment first, then beside the program (a build, or an install
// under a prefix), then the system's file (the package's).
TEST(DeploymentConfig, ThePlacesAreAskedInOrder)
{
    QTemporaryDir dir;
    const QString beside = dir.filePath("bin/deployment.ini"), system = dir.filePath("etc/deployment.ini");
    QDir().mkpath(dir.filePath("bin"));
    QDir().mkpath(dir.filePath("etc"));
    // An empty environment path counts as unset. With neither file present, the beside path is
    // returned so the warning names it.
    EXPECT_EQ(config::DeploymentConfig::pathAmong("", beside, system), beside)
        << "none exists: the missing one is named";
    // The temporary QFile creates an empty file and closes it at the end of the statement. An
    // existing file is all pathAmong needs.
    QFile(system).open(QIODevice::WriteOnly);
    EXPECT_EQ(config::DeploymentConfig::pathAmong("", beside, system), system);
    // Once the beside file exists, it wins over the system file.
    QFile(beside).open(QIODevice::WriteOnly);
    EXPECT_EQ(config::DeploymentConfig::pathAmong("", beside, system), beside);
    // A path from the environment wins even though no file exists there.
    EXPECT_EQ(config::DeploymentConfig::pathAmong("/env.ini", beside, system), "/env.ini");
}

TEST(DeploymentConfig, EnvironmentNamesTheFile)
{
    // defaultPath reads the variable on each call, so setting it and unsetting it take effect at
    // once.
    qputenv("CLIPSNARE_DEPLOYMENT", "/somewhere/else.ini");
    EXPECT_EQ(config::DeploymentConfig::defaultPath(), "/somewhere/else.ini");
    qunsetenv("CLIPSNARE_DEPLOYMENT");
    EXPECT_TRUE(config::DeploymentConfig::defaultPath().endsWith("/deployment.ini"));
}

} // namespace

namespace {

TEST(DeploymentConfig, ShippedFileHoldsTheBuiltInValues)
{
    QString warning;
    // CLIPSNARE_BIN_DIR is joined to the literal at compile time and names the directory holding
    // the shipped file.
    const config::DeploymentConfig shipped =
        config::DeploymentConfig::load(CLIPSNARE_BIN_DIR "/deployment.ini", &warning);
    const config::DeploymentConfig builtIn = config::DeploymentConfig::builtIn();
    EXPECT_TRUE(warning.isEmpty());
    // The comparison covers whole configurations; PrintTo shows both sides if they differ.
    EXPECT_EQ(shipped, builtIn) << "every value of the shipped file is the built-in one";
}

} // namespace
