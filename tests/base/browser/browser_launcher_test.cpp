/*
 * Tests the browser launcher end to end. It checks how a desktop entry's Exec line becomes a
 * program, arguments and browser family, and how the default browser is found through XDG files.
 * It checks how each family is given a key log, how a running browser is known from its profile
 * lock, and where and with what permissions a key log file is made. A last test runs a real
 * headless Chromium session. Tests that set XDG variables unset them again, so later tests see the
 * defaults.
 */
#include "browser/browser_launcher.h"
#include "browser/browser_session.h"
#include "config/setting_keys.h"
#include "support/requirements.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates folder and any missing parents, then writes a minimal desktop entry that claims the http
// and https schemes, and returns its path. Name is the file name without ".desktop", so
// "b.desktop" gives Name=b.
QString writeEntry(const QString &folder, const QString &name, const QString &exec)
{
    QDir().mkpath(folder);
    QFile entry(folder + "/" + name);
    entry.open(QIODevice::WriteOnly);
    // The copy of name is needed because QString::remove changes the string in place and name is a
    // const reference.
    entry.write(("[Desktop Entry]\nType=Application\nName=" + QString(name).remove(".desktop") + "\nExec=" + exec
                 + "\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
                    .toUtf8());
    return entry.fileName();
}

// One row of the parameterised test: the Exec line, whether the launcher must accept it, and the
// program, arguments and family expected when it does. The last three are ignored for rows that
// are rejected.
struct EntryCase {
    const char *exec;
    bool supported;
    const char *program;
    QStringList arguments;
    browser::Family family;
};

class DesktopEntries : public testing::TestWithParam<EntryCase> {};

TEST_P(DesktopEntries, ProgramArgumentsAndFamily)
{
    // Each case gets its own temporary directory, removed when the test ends, so entries never
    // collide.
    QTemporaryDir dir;
    const EntryCase &c = GetParam();
    QString why;
    const auto b = browser::browserFromDesktopEntry(writeEntry(dir.path(), "b.desktop", c.exec), &why);
    // ASSERT rather than EXPECT, so a mismatch stops here before b is dereferenced below.
    ASSERT_EQ(b.has_value(), c.supported) << c.exec << " " << why.toStdString();
    // A rejected entry must still explain itself through why, saying the browser cannot take a key
    // log.
    if (!b) {
        EXPECT_TRUE(why.contains("cannot be started with a key log")) << why.toStdString();
        return;
    }
    EXPECT_EQ(b->program, c.program);
    EXPECT_EQ(b->arguments, c.arguments);
    EXPECT_EQ(b->family, c.family);
}

// The %U and %u field codes are dropped from the arguments. Double quotes group words and are
// removed, so --profile-directory="Profile 1" becomes the single argument
// --profile-directory=Profile 1. The firefox-esr path gives the Firefox family, and epiphany is
// rejected.
INSTANTIATE_TEST_SUITE_P(
    Browsers, DesktopEntries,
    testing::Values(EntryCase{"/usr/bin/chromium %U", true, "/usr/bin/chromium", {}, browser::Family::Chromium},
                    EntryCase{"google-chrome-stable --incognito %U",
                              true,
                              "google-chrome-stable",
                              {"--incognito"},
                              browser::Family::Chromium},
                    EntryCase{"\"/opt/brave browser/brave\" --profile-directory=\"Profile 1\" %u",
                              true,
                              "/opt/brave browser/brave",
                              {"--profile-directory=Profile 1"},
                              browser::Family::Chromium},
                    EntryCase{"/usr/lib/firefox-esr/firefox-esr %u",
                              true,
                              "/usr/lib/firefox-esr/firefox-esr",
                              {},
                              browser::Family::Firefox},
                    EntryCase{"epiphany %U", false, "", {}, browser::Family::Chromium}));

TEST(BrowserLauncher, TheDesktopsDefaultAsXdgSettingsFindsIt)
{
    QTemporaryDir data;
    // XDG_DATA_HOME points at the temporary directory, so the entry written into its applications
    // folder is found there.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    writeEntry(data.filePath("applications"), "stand-in.desktop", "/usr/bin/chromium --headless=new %U");
    // mimeapps.list goes into whatever directory XDG_CONFIG_HOME names; this test reads that
    // variable but does not set it.
    QFile mime(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/mimeapps.list");
    ASSERT_TRUE(mime.open(QIODevice::WriteOnly));
    mime.write(
        "[Default Applications]\nx-scheme-handler/http=stand-in.desktop\nx-scheme-handler/https=stand-in.desktop\n");
    mime.close();
    QString why;
    const auto b = browser::defaultBrowser(&why);
    // Unset before the assertions, because a failing ASSERT returns early and would otherwise
    // leave it set for later tests.
    qunsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(b) << why.toStdString();
    // The name comes from the entry's Name line. %U is dropped, which leaves only --headless=new.
    EXPECT_EQ(b->name, "stand-in");
    EXPECT_EQ(b->arguments, QStringList{"--headless=new"});

    // The second argument replaces the XDG lookup with a function returning a desktop file name.
    // An empty name gives the generic message, and an unknown file gives a message that names it.
    EXPECT_FALSE(browser::defaultBrowser(&why, [] { return QString(); }));
    EXPECT_EQ(why, "No default web browser was found");
    EXPECT_FALSE(browser::defaultBrowser(&why, [] { return QString("missing.desktop"); }));
    EXPECT_TRUE(why.contains("missing.desktop"));
}

// Firefox cannot be driven here: its start is checked as text.
TEST(BrowserLauncher, KeyLogGoesByFlagOrByEnvironment)
{
    // Chromium takes the key log as a flag appended after its own arguments, together with
    // --disable-quic, and its environment is left alone.
    const browser::Browser chromium{"Chromium", "/usr/bin/chromium", {"--x"}, browser::Family::Chromium};
    const browser::Launch c = browser::launchWithKeyLog(chromium, "/run/k.log", QProcessEnvironment());
    EXPECT_EQ(c.arguments, (QStringList{"--x", "--ssl-key-log-file=/run/k.log", "--disable-quic"}));
    EXPECT_FALSE(c.environment.contains("SSLKEYLOGFILE"));

    // Firefox keeps its arguments unchanged and receives the path through SSLKEYLOGFILE.
    const browser::Browser firefox{"Firefox ESR", "/usr/bin/firefox-esr", {}, browser::Family::Firefox};
    const browser::Launch f = browser::launchWithKeyLog(firefox, "/run/k.log", QProcessEnvironment());
    EXPECT_EQ(f.program, "/usr/bin/firefox-esr");
    EXPECT_TRUE(f.arguments.isEmpty());
    EXPECT_EQ(f.environment.value("SSLKEYLOGFILE"), "/run/k.log");
}

TEST(BrowserLauncher, ARunningBrowserIsKnownByItsProfileLock)
{
    // The temporary directory serves as the home directory that isRunning searches; Chromium's
    // profile lies under .config/chromium.
    QTemporaryDir home;
    const browser::Browser chromium{"Chromium", "/usr/bin/chromium", {}, browser::Family::Chromium};
    const QString profile = home.filePath(".config/chromium");
    QDir().mkpath(profile);
    EXPECT_FALSE(browser::isRunning(chromium, home.path()));
    // The lock is a symlink whose target ends in a pid. This test's own pid is alive, so the
    // browser counts as running.
    ASSERT_TRUE(QFile::link("host-" + QString::number(getpid()), profile + "/SingletonLock"));
    EXPECT_TRUE(browser::isRunning(chromium, home.path()));
    QFile::remove(profile + "/SingletonLock");
    // 999999999 is above Linux's largest pid_max, so no process can hold it and the lock counts as
    // stale.
    ASSERT_TRUE(QFile::link("host-999999999", profile + "/SingletonLock"));
    EXPECT_FALSE(browser::isRunning(chromium, home.path())) << "a lock left by a crash";

    const browser::Browser firefox{"Firefox", "firefox", {}, browser::Family::Firefox};
    // Firefox's lock is found through profiles.ini: the default profile's relative Path leads to
    // abc.default-esr, where the lock symlink lives.
    const QString root = home.filePath(".mozilla/firefox");
    QDir().mkpath(root + "/abc.default-esr");
    QFile ini(root + "/profiles.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Profile0]\nName=default-esr\nIsRelative=1\nPath=abc.default-esr\nDefault=1\n");
    ini.close();
    EXPECT_FALSE(browser::isRunning(firefox, home.path()));
    // Firefox's lock target has the form address:+pid; this test's own pid marks it as live.
    ASSERT_TRUE(QFile::link("127.0.1.1:+" + QString::number(getpid()), root + "/abc.default-esr/lock"));
    EXPECT_TRUE(browser::isRunning(firefox, home.path()));
}

TEST(BrowserLauncher, KeyLogFileIsTheUsersAlone)
{
    QTemporaryDir runtime;
    // With XDG_RUNTIME_DIR set, the key log is created inside it, readable and writable by the
    // owner only (0600).
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QString why;
    const QString inRuntime = browser::newKeyLogFile(&why);
    ASSERT_FALSE(inRuntime.isEmpty()) << why.toStdString();
    EXPECT_TRUE(inRuntime.startsWith(runtime.path()));
    // st_mode is masked with 0777 so that only permission bits are compared and file-type bits are
    // ignored.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(inRuntime).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Without a runtime directory, the key log falls back to XDG_CACHE_HOME. There its parent
    // directory must be 0700 and the file 0600.
    qunsetenv("XDG_RUNTIME_DIR");
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const QString inCache = browser::newKeyLogFile(&why);
    // Unset before the assertions so that an early ASSERT return cannot leak it into later tests.
    qunsetenv("XDG_CACHE_HOME");
    ASSERT_FALSE(inCache.isEmpty()) << why.toStdString();
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(inCache).path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(inCache).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A real browser (headless Chromium, which ends once its page is done): the
// setting names the key log while it runs; the user's own comes back after,
// and the file goes.
TEST(BrowserSession, TheSettingFollowsTheBrowser)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    CLIPSNARE_REQUIRE(testsupport::Tool::Chromium);
    QTemporaryDir runtime, profile;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // The user's own value is written first, so the test can check that it is restored once the
    // session ends.
    config::WriteSetting(config::SettingKey::KeyLogFile, "/home/user/own.log");
    browser::BrowserSession session;
    bool ended = false;
    QObject::connect(&session, &browser::BrowserSession::ended, [&] { ended = true; });
    // These flags make Chromium load about:blank, dump its DOM and exit by itself. The session
    // therefore ends with no action from the test.
    const browser::Browser headless{"Chromium",
                                    chromium,
                                    {"--headless=new", "--no-sandbox", "--disable-gpu",
                                     "--user-data-dir=" + profile.path(), "--virtual-time-budget=500", "--dump-dom",
                                     "about:blank"},
                                    browser::Family::Chromium};
    QString why;
    ASSERT_TRUE(session.start(headless, &why)) << why.toStdString();
    const QString keyLog = session.keyLog();
    // While the browser runs, the key log setting names the session's own file, which exists on
    // disk.
    EXPECT_EQ(config::ReadSetting(config::SettingKey::KeyLogFile), keyLog);
    EXPECT_TRUE(QFile::exists(keyLog));
    // The ended signal sets the flag; waitUntil polls it for up to 60000 ms.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }, 60000));
    // After the end, the user's earlier setting is back and the session's key log file has been
    // deleted.
    EXPECT_EQ(config::ReadSetting(config::SettingKey::KeyLogFile), "/home/user/own.log");
    EXPECT_FALSE(QFile::exists(keyLog));
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
