// The README's terminal examples, run as they are written, so that they
// cannot rot: the documentation's host is a loopback nginx with a
// certificate authority made for the test, the adapter is lo, and the home
// folder and the browser are the test's own.
#include "support/media_streams.h"
#include "support/nginx_server.h"
#include "support/requirements.h"
#include "support/test_certificates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

const QString kReadme = CLIPSNARE_FIXTURES "/../../README.md";

// The ```sh blocks of the README's section on the terminal, as written.
QStringList terminalExamples()
{
    QFile readme(kReadme);
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf("\n## Using it from a terminal\n");
    const qsizetype end = text.indexOf("\n## ", start + 1);
    const QString section = text.mid(start, end - start);
    QStringList blocks;
    static const QRegularExpression block("```sh\\n(.*?)```", QRegularExpression::DotMatchesEverythingOption);
    for (auto it = block.globalMatch(section); it.hasNext();)
        blocks << it.next().captured(1);
    return blocks;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An example running in bash, in a process group of its own so that Ctrl+C
// can be sent to it as a terminal sends it.
struct Running {
    std::unique_ptr<QProcess> shell = std::make_unique<QProcess>();
    QByteArray out, err;

    void read()
    {
        shell->waitForReadyRead(100);
        out += shell->readAllStandardOutput();
        err += shell->readAllStandardError();
    }
    // Reads until `done` holds or the time is up; `meanwhile` runs between reads.
    bool until(const std::function<bool()> &done, int ms, const std::function<void()> &meanwhile = {})
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) {
            if (meanwhile)
                meanwhile();
            read();
        }
        return done();
    }
    void interrupt() { ::kill(-static_cast<pid_t>(shell->processId()), SIGINT); }
    // The exit status, or -1 when it did not end (or ended by a signal).
    int finish(int ms = 60000)
    {
        until([this] { return shell->state() == QProcess::NotRunning; }, ms);
        read();
        if (shell->state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(shell->processId()), SIGKILL);
            shell->waitForFinished(5000);
            return -1;
        }
        return shell->exitStatus() == QProcess::NormalExit ? shell->exitCode() : -1;
    }
};

class ReadmeExamples : public testing::Test {
protected:
    void SetUp() override
    {
        // Live capture on lo wants the rights CI has as root.
        CLIPSNARE_REQUIRE(testsupport::Tool::Root, testsupport::Tool::Nginx, testsupport::Tool::Openssl,
                          testsupport::Tool::Ffmpeg, testsupport::Tool::Chromium, testsupport::Tool::Curl,
                          testsupport::Tool::Dumpcap, testsupport::Tool::Jq);
        ASSERT_TRUE(certificates_.ok());
        QString why;
        ASSERT_TRUE(testsupport::MediaStreams::make(www_.path(), &why)) << why.toStdString();
        for (const char *folder : {"clips", "members"}) {
            ASSERT_TRUE(QDir(www_.path()).mkpath(folder));
            ASSERT_TRUE(QFile::copy(www_.filePath("clip.mp4"), www_.filePath(folder + QStringLiteral("/clip.mp4"))));
        }
        // The members' page: its session cookie, then the clip that wants it.
        QFile page(www_.filePath("watch.html"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<!doctype html><html><body><script>document.cookie = 'session=1; path=/';\n"
                   "const v = document.createElement('video'); v.muted = true; v.autoplay = true;\n"
                   "v.src = '/members/clip.mp4'; document.body.appendChild(v);</script></body></html>\n");
        page.close();
        nginx_ = std::make_unique<testsupport::NginxServer>(
            www_.path(), certificates_.good().certificate, certificates_.good().key,
            testsupport::MediaStreams::nginxLocations()
                + "location /members/ { if ($http_cookie !~ \"session=1\") { return 403; } }\n");
        ASSERT_TRUE(nginx_->start(&why)) << why.toStdString();
        origin_ = QStringLiteral("https://127.0.0.1:%1").arg(nginx_->port());

        // A user's home, and the browser of the example: headless Chromium
        // opening the members' page a moment after it is started (as a user
        // would), again until the scan has kept its request.
        for (const char *folder : {".cache", "Videos", "bin"})
            ASSERT_TRUE(QDir(home_.path()).mkpath(folder));
        const QString chromium = QStandardPaths::findExecutable("chromium");
        QFile browser(home_.filePath("bin/chromium"));
        ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
        browser.write(
            QStringLiteral("#!/bin/sh\n"
                           "for try in 1 2 3; do\n"
                           "  sleep 2\n"
                           "  '%1' --headless=new --no-sandbox --ignore-certificate-errors --disable-gpu \\\n"
                           "    --no-first-run --user-data-dir='%2' --autoplay-policy=no-user-gesture-required \\\n"
                           "    --virtual-time-budget=5000 --dump-dom '%3/watch.html' >/dev/null 2>&1\n"
                           "  [ -e \"$HOME/requests/request-1.txt\" ] && break\n"
                           "done\n")
                .arg(chromium, profile_.path(), origin_)
                .toUtf8());
        browser.close();
        ASSERT_TRUE(browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString substituted(QString example) const
    {
        return example.replace("https://media.example.com", origin_).replace("eth0", "lo");
    }

    Running start(const QString &example) const
    {
        Running running;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home_.path());
        environment.insert("PATH", home_.filePath("bin") + ":" CLIPSNARE_BIN_DIR ":" + environment.value("PATH"));
        environment.insert("SSL_CERT_FILE", certificates_.authority());
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            environment.insert(name, home_.filePath(QString::fromLatin1(name).toLower()));
        running.shell->setProcessEnvironment(environment);
        running.shell->setWorkingDirectory(work_.path());
        running.shell->setChildProcessModifier([] { ::setpgid(0, 0); });
        running.shell->start("bash", {"-c", substituted(example)});
        EXPECT_TRUE(running.shell->waitForStarted());
        return running;
    }

    // Plain HTTP on the server's second port, asked for as a browser's
    // player asks (a media element's request, from the first byte on).
    void curl(const QString &path) const
    {
        QProcess::execute("curl", {"-s", "-o", "/dev/null", "-H", "Sec-Fetch-Dest: video", "-r", "0-",
                                   QStringLiteral("http://127.0.0.1:%1%2").arg(nginx_->plainPort()).arg(path)});
    }

    // Browsing recorded by dumpcap: the HLS stream and the clip over plain
    // HTTP.
    void recordBrowsing(const QString &capture) const
    {
        QProcess dumpcap;
        dumpcap.setProcessChannelMode(QProcess::MergedChannels);
        dumpcap.start("dumpcap",
                      {"-i", "lo", "-f", QStringLiteral("tcp port %1").arg(nginx_->plainPort()), "-w", capture});
        // dumpcap counts the frames it took: asked until it counts, it is
        // surely capturing.
        QByteArray said;
        QElapsedTimer clock;
        clock.start();
        while (!said.contains("Packets:") && clock.elapsed() < 15000) {
            curl("/probe");
            dumpcap.waitForReadyRead(200);
            said += dumpcap.readAll();
        }
        ASSERT_TRUE(said.contains("Packets:")) << said.toStdString();
        for (const char *path : {"/hls/master.m3u8", "/hls/index.m3u8", "/hls/s0.ts", "/hls/s1.ts", "/clips/clip.mp4"})
            curl(path);
        // On a busy machine dumpcap may not have read the last frames yet:
        // it is stopped once its count has stood still for a second.
        clock.restart();
        while (clock.elapsed() < 15000 && dumpcap.waitForReadyRead(1000))
            dumpcap.readAll();
        ::kill(static_cast<pid_t>(dumpcap.processId()), SIGINT);
        ASSERT_TRUE(dumpcap.waitForFinished(10000));
    }

    testsupport::TestCertificates certificates_;
    QTemporaryDir www_, work_, home_, profile_;
    std::unique_ptr<testsupport::NginxServer> nginx_;
    QString origin_;
};

TEST_F(ReadmeExamples, RunAsWritten)
{
    const QStringList examples = terminalExamples();
    ASSERT_FALSE(examples.isEmpty()) << "no ```sh blocks in " << kReadme.toStdString();
    const QString port = QString::number(nginx_->port());
    const QString plain = QStringLiteral("http://127.0.0.1:%1").arg(nginx_->plainPort());

    struct Check {
        const char *example; // text that names the example
        std::function<void(const QString &)> run;
        bool ran = false;
    } checks[] = {
        {"clipsnare-cli scan -i eth0 --time",
         [&](const QString &example) {
             Running scan = start(example);
             const QString link = plain + "/clips/clip.mp4";
             // Other tests' traffic on lo may be printed too: this link is the one.
             EXPECT_TRUE(
                 scan.until([&] { return scan.out.contains(link.toUtf8()); }, 20000, [&] { curl("/clips/clip.mp4"); }))
                 << scan.err.toStdString();
             scan.interrupt();
             EXPECT_EQ(scan.finish(), 0) << "Ctrl+C ends a scan as a success" << scan.err.toStdString();
             EXPECT_TRUE(
                 QRegularExpression("(^|\\n)\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d\\t"
                                    "[^\\t\\n]+\\t"
                                    + QRegularExpression::escape(link) + "\\n")
                     .match(QString::fromUtf8(scan.out))
                     .hasMatch())
                 << scan.out.toStdString();
             EXPECT_TRUE(scan.err.startsWith("clipsnare-cli: listening on lo")) << scan.err.toStdString();
         }},
        {"clipsnare-cli scan -r browsing.pcapng --json",
         [&](const QString &example) {
             recordBrowsing(work_.filePath("browsing.pcapng"));
             Running scan = start(example);
             EXPECT_EQ(scan.finish(), 0) << scan.err.toStdString();
             QStringList counts;
             for (const QString &line : QString::fromUtf8(scan.out).split('\n', Qt::SkipEmptyParts))
                 counts << line.simplified();
             EXPECT_EQ(counts, (QStringList{"1 hls", "1 video"})) << scan.out.toStdString();
         }},
        {"clipsnare-cli fetch https://media.example.com/clips/clip.mp4",
         [&](const QString &example) {
             Running fetch = start(example);
             EXPECT_EQ(fetch.finish(), 0) << fetch.err.toStdString();
             EXPECT_EQ(contentsOf(work_.filePath("clip.mp4")), contentsOf(www_.filePath("clips/clip.mp4")));
             EXPECT_TRUE(fetch.out.isEmpty());
         }},
        {"clipsnare-cli fetch -o film.mp4 -H 'Referer",
         [&](const QString &example) {
             const qsizetype before = nginx_->requests().size();
             Running fetch = start(example);
             EXPECT_EQ(fetch.finish(), 0) << fetch.err.toStdString();
             const QByteArray film = contentsOf(work_.filePath("film.mp4"));
             EXPECT_EQ(film.mid(4, 4), "ftyp") << "one MP4 file";
             EXPECT_GT(film.size(), 50000);
             int asked = 0;
             for (const QString &line : nginx_->requests().mid(before).split('\n'))
                 if (line.contains(" /hls/")) {
                     ++asked;
                     EXPECT_TRUE(line.contains("\"https://127.0.0.1:" + port + "/watch\"")) << line.toStdString();
                 }
             EXPECT_GE(asked, 4) << "the playlists and every segment";
         }},
        {"SSLKEYLOGFILE=~/.cache/browser-keys.log chromium &",
         [&](const QString &example) {
             Running scan = start(example);
             const QString request = home_.filePath("requests/request-1.txt");
             EXPECT_TRUE(scan.until([&] { return QFile::exists(request); }, 60000)) << scan.err.toStdString();
             scan.read();
             scan.interrupt();
             EXPECT_EQ(scan.finish(), 0) << scan.err.toStdString();
             EXPECT_TRUE(scan.out.contains("\t" + origin_.toUtf8() + "/members/clip.mp4\n")) << scan.out.toStdString();
             EXPECT_TRUE(contentsOf(request).contains("\r\nCookie: session=1")) << contentsOf(request).toStdString();
             EXPECT_EQ(QFileInfo(request).permissions()
                           & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                       QFile::Permissions())
                 << "the request, with the browser's cookies, is the user's alone";
             EXPECT_FALSE(scan.err.contains("readable")) << "the key log was made 0600: " << scan.err.toStdString();
             struct stat keys {};
             ASSERT_EQ(::stat(QFile::encodeName(home_.filePath(".cache/browser-keys.log")).constData(), &keys), 0);
             EXPECT_EQ(keys.st_mode & 0777, 0600U);
             EXPECT_GT(keys.st_size, 0) << "the browser wrote its secrets";
         }},
        {"clipsnare-cli fetch --replay ~/requests/request-1.txt",
         [&](const QString &example) {
             Running fetch = start(example);
             EXPECT_EQ(fetch.finish(), 0) << fetch.err.toStdString();
             EXPECT_EQ(contentsOf(home_.filePath("Videos/clip.mp4")), contentsOf(www_.filePath("members/clip.mp4")))
                 << "the members' clip, with the browser's cookie";
         }},
        {"clipsnare-cli fetch -q https://media.example.com/clips/missing.mp4",
         [&](const QString &example) {
             Running fetch = start(example);
             EXPECT_EQ(fetch.finish(), 0);
             EXPECT_EQ(fetch.out, "exit status 5\n");
             EXPECT_TRUE(fetch.err.contains("HTTP 404")) << fetch.err.toStdString();
         }},
    };
    // In the README's order: the replay uses the request the key log example kept.
    for (const QString &example : examples) {
        Check *check = nullptr;
        for (Check &c : checks)
            if (example.contains(QLatin1String(c.example)))
                check = &c;
        ASSERT_NE(check, nullptr) << "an example no check runs:\n" << example.toStdString();
        SCOPED_TRACE(example.toStdString());
        check->run(example);
        check->ran = true;
    }
    for (const Check &c : checks)
        EXPECT_TRUE(c.ran) << "no longer in the README: " << c.example;
}

} // namespace
