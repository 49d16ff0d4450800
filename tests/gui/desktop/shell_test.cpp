// Handing an address to the desktop with the real xdg-open: a browser that
// takes it is no failure, whether it stays open or hands over and ends; no
// browser at all is said, in xdg-open's words. The browser here is a small
// script named by $BROWSER, as xdg-open allows.
#include "desktop/message_box.h"
#include "desktop/shell.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

namespace {

struct Opened {
    bool failed = false;
    QString why;
};

class Shell : public testing::Test {
protected:
    void SetUp() override { previous = qgetenv("BROWSER"); }
    void TearDown() override { qputenv("BROWSER", previous); }

    // A browser that writes the address it got, then lives this long.
    QString browser(int seconds)
    {
        QString path = dir.filePath(QStringLiteral("browser-%1").arg(seconds));
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nsleep %2\n")
                         .arg(dir.filePath("got"))
                         .arg(seconds)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QString got() const
    {
        QFile f(dir.filePath("got"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QByteArray previous;
};

TEST_F(Shell, NoBrowserIsSaidInXdgOpensWords)
{
    qputenv("BROWSER", "/nonexistent/browser");
    Opened opened;
    desktop::Shell::open("http://127.0.0.1:1/page", [&](const QString &why) {
        opened.failed = true;
        opened.why = why;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened.failed; }, 10000));
    EXPECT_TRUE(opened.why.contains("no method available")) << opened.why.toStdString();
}

// The windows' way: a box says it, over the window that asked.
TEST_F(Shell, NoBrowserIsToldInABox)
{
    qputenv("BROWSER", "/nonexistent/browser");
    std::vector<desktop::MessageBox::Request> boxes;
    desktop::MessageBox::setAnswerer([&](const desktop::MessageBox::Request &r) {
        boxes.push_back(r);
        return desktop::MessageBox::Answer::Ok;
    });
    QWidget owner;
    desktop::Shell::openOrTell(&owner, "http://127.0.0.1:1/news");
    EXPECT_TRUE(boxes.empty()) << "the answer comes later; the window goes on";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !boxes.empty(); }, 10000));
    desktop::MessageBox::setAnswerer({});
    EXPECT_EQ(boxes[0].title, "Cannot Open");
    EXPECT_TRUE(boxes[0].text.startsWith("No program could open http://127.0.0.1:1/news:\n"))
        << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].icon, desktop::MessageBox::Icon::Exclamation);
}

TEST_F(Shell, ABrowserThatTakesTheAddressIsNoFailure)
{
    const std::pair<int, int> cases[] = {
        {0, 1500}, // hands the address to a running copy and ends at once
        {20, 4500}, // stays open: still running when the wait is over
    };
    for (const auto &[lives, waitMs] : cases) {
        QFile::remove(dir.filePath("got"));
        qputenv("BROWSER", browser(lives).toLocal8Bit());
        bool failed = false;
        desktop::Shell::open("http://127.0.0.1:1/a page?x=1&y=2", [&](const QString &) { failed = true; });
        testsupport::waitUntil([] { return false; }, waitMs);
        EXPECT_FALSE(failed) << lives;
        EXPECT_EQ(got(), "http://127.0.0.1:1/a page?x=1&y=2") << lives;
    }
}

} // namespace
