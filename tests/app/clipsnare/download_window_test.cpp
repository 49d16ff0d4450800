// The download window, offscreen, with its dialogs answered by the test and
// real servers on 127.0.0.1.
#include "clipsnare/download_notice.h"
#include "clipsnare/download_window.h"
#include "clipsnare/progress_display.h"
#include "controls/button.h"
#include "controls/tray_icon.h"
#include "desktop/file_dialogs.h"
#include "desktop/message_box.h"
#include "desktop/shell.h"
#include "downloads/part_file.h"
#include "support/controls.h"
#include "support/extended_attributes.h"
#include "support/own_connections.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/scripted_server.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using testsupport::ScriptedServer;
using testsupport::Step;

// Reads the whole file at path; QFile::readAll on a file that failed to open returns an empty
// array, so a missing file compares as empty content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The fixture swaps the message box, save dialog and shell-open seams for lambdas that record each
// request and return the fixture's current answer, savePath or true, so a test steers a dialog by
// changing those fields before the action that raises it.
class DownloadWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads answer when each box appears, not when it is installed, so a test can
        // answer No to one click and Yes to the next, as the cancel tests do.
        desktop::MessageBox::setAnswerer([this](const desktop::MessageBox::Request &r) {
            boxes.push_back(r);
            return answer;
        });
        // Every save dialog is recorded and answered with savePath; a cleared savePath stands for
        // the user cancelling the dialog.
        desktop::FileDialogs::setAnswerer([this](const desktop::FileDialogs::Settings &s) {
            dialogs.push_back(s);
            return savePath;
        });
        savePath = dir.filePath("video.flv");
        // A desktop with a notification area, and no pause before a
        // finished window closes.
        controls::TrayIcon::setAvailableForTests(true);
        // With no delay, the window hides as soon as the download is done, so tests can wait on
        // !isVisible(); TearDown puts back 1500.
        clipsnare::DownloadWindow::closeDelayMs = 0;
        // Open requests are only collected in opened and reported as succeeded, so a balloon click
        // can be checked without launching anything.
        desktop::Shell::setOpenHandler([this](const QString &address) {
            opened << address;
            return true;
        });
    }
    // The seams and closeDelayMs are static, so each is reset here to keep one test's answerers
    // and settings out of the next.
    void TearDown() override
    {
        desktop::MessageBox::setAnswerer({});
        desktop::FileDialogs::setAnswerer({});
        desktop::Shell::setOpenHandler({});
        // nullopt drops the override, so tray availability comes from the desktop again.
        controls::TrayIcon::setAvailableForTests(std::nullopt);
        clipsnare::DownloadWindow::closeDelayMs = 1500;
    }

    // A window for `url`, shown and started, as the found-link window does.
    std::unique_ptr<clipsnare::DownloadWindow> start(const QByteArray &url, bool mp3 = false)
    {
        // Every window gets the own-connections object that testsupport shares across tests.
        auto window = std::make_unique<clipsnare::DownloadWindow>(own);
        downloads::DownloadRequest request;
        request.link = QString::fromLatin1(url);
        request.mp3 = mp3;
        // The save dialog, and any box it leads to, run inside start():
        // CancelledSaveDialogClosesTheWindow reads boxes as soon as start returns.
        window->start(request);
        return window;
    }

    // Every message box request in the order shown; tests check the count and then boxes[0].
    std::vector<desktop::MessageBox::Request> boxes;
    std::vector<desktop::FileDialogs::Settings> dialogs;
    // The answer to every box; Yes unless a test changes it.
    desktop::MessageBox::Answer answer = desktop::MessageBox::Answer::Yes;
    // A temporary folder, removed when the fixture is destroyed, that holds each download.
    QTemporaryDir dir;
    QString savePath;
    QStringList opened;
    // A reference to the shared object, not a copy; every window in a test gets the same one.
    config::OwnConnections &own = testsupport::ownConnections();
};

// For each kind, the save dialog's title, filter, starting folder and name follow the mp3 flag.
// The name typed without an extension gets the kind's extension: "clip" is saved as clip.flv or
// clip.mp3.
TEST_F(DownloadWindow, SaveDialogSettingsFollowTheKindOfLink)
{
    struct {
        bool mp3;
        const char *title, *filter, *pattern, *file;
    } cases[] = {
        {false, "Download Video To : ", "FLV Files (*.flv)", "*.flv", "clip.flv"},
        {true, "Download MP3 To : ", "MP3 Files (*.mp3)", "*.mp3", "clip.mp3"},
    };
    for (const auto &c : cases) {
        // Without clearing, the second case would see two dialogs; removing the file keeps
        // readFile from seeing the first case's bytes.
        dialogs.clear();
        QFile::remove(dir.filePath(c.file));
        savePath = dir.filePath("clip"); // typed without an extension
        // Content-Length 5 matches the five-byte body, so the download ends Done.
        ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nbytes")}});
        auto window = start(server.url("/a"), c.mp3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000)) << "closes when done";
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].title, c.title);
        EXPECT_EQ(dialogs[0].filterDescription, c.filter);
        EXPECT_EQ(dialogs[0].filterPattern, c.pattern);
        // The starting folder is the user's Download location with a trailing "/".
        EXPECT_EQ(dialogs[0].initialFolder, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/")
            << "where downloads go, not the program's folder";
        // The suggested name comes from the link's last path segment "/a" plus the kind's
        // extension.
        EXPECT_EQ(dialogs[0].initialName, c.mp3 ? "a.mp3" : "a.flv") << "named after the link";
        EXPECT_EQ(readFile(dir.filePath(c.file)), "bytes");
        EXPECT_EQ(testsupport::child<controls::ElidedLabel>(window, "StatusBar1")->text(),
                  "Status: Download Done, PCLD");
        EXPECT_EQ(testsupport::child<QLineEdit>(window, "Text1")->text(), QString::fromLatin1(server.url("/a")));
        // A successful run raises no message box.
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(DownloadWindow, CancelledSaveDialogClosesTheWindow)
{
    // An empty path is the cancelled dialog: one exclamation box, the window hidden, and no
    // connection made.
    savePath.clear();
    ScriptedServer server;
    auto window = start(server.url("/a"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error: Save Cancelled By User !");
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].icon, desktop::MessageBox::Icon::Exclamation);
    EXPECT_FALSE(window->isVisible());
    // This gives a stray connection time to reach the server before the check that no request was
    // made.
    QTest::qWait(50);
    EXPECT_TRUE(server.requests.isEmpty());
}

// A file the user picked (and confirmed in the dialog) is replaced only by a
// whole download: every failure leaves it as it was, and no .part behind.
TEST_F(DownloadWindow, AnExistingFileIsReplacedOnlyByAWholeDownload)
{
    // A probe server listens on a free localhost port and is destroyed when the lambda returns, so
    // a later connection to that port is refused.
    const QString refused = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return QString::number(probe.serverPort()); // closed again at once
    }();
    struct {
        const char *why;
        testsupport::Script script;
        bool replaced;
    } cases[] = {
        {"whole", {Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nnew")}, true},
        {"refused", {}, false},
        {"cut short", {Step::send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nnew"), Step::close()}, false},
        {"not found", {Step::send("HTTP/1.0 404 Not Found\r\n\r\n")}, false},
    };
    for (const auto &c : cases) {
        {
            QFile old(savePath);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("the user's own file");
        }
        ScriptedServer server({c.script});
        // The empty script marks the refused case, which uses the probe's port instead of the
        // scripted server.
        const QByteArray url = c.script.empty() ? "http://127.0.0.1:" + refused.toLatin1() + "/a" : server.url("/a");
        auto window = start(url);
        // The test waits for the transfer to finish rather than for the window to hide, because a
        // failure keeps the window open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->client().finished(); }, 10000)) << c.why;
        if (!c.replaced) {
            EXPECT_EQ(readFile(savePath), "the user's own file") << c.why << ": untouched while it failed";
            // answer is still Yes, so any confirmation that Abort raises is accepted and the
            // window closes.
            testsupport::child<controls::Button>(window, "cmd_Abort")->click();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000)) << c.why;
        EXPECT_EQ(readFile(savePath), c.replaced ? "new" : "the user's own file") << c.why;
        // In every case, success or failure, no NAME.part stays beside the chosen file.
        EXPECT_FALSE(QFileInfo::exists(savePath + ".part")) << c.why;
    }
}

// Deleting fails for real when the chosen name is a folder with something in
// it (as root, a read-only file would simply be deleted).
TEST_F(DownloadWindow, FileThatCannotBeDeletedStopsAfterTenTries)
{
    // A folder that has a subfolder in it cannot be removed as a file, so every delete fails
    // whoever runs the test.
    QDir().mkpath(savePath + "/inside");
    ScriptedServer server;
    auto window = start(server.url("/a"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error: Unable to overwrite the File");
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_FALSE(window->isVisible());
    // The folder survives, and the single box tells the user the file could not be overwritten.
    EXPECT_TRUE(QFileInfo(savePath).isDir());
}

// A program that was killed in the middle of a download left NAME.part with
// what it had; downloading the same link to that name again goes on from it,
// and only for the version of the file it began. Another link's part is
// started anew.
TEST_F(DownloadWindow, WhatAKilledTryLeftIsGoneOnFromForTheSameLink)
{
    if (!testsupport::keepsExtendedAttributes(dir.path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    // whole is 20 bytes and the part holds the first 8. A resume therefore asks Range bytes=8-,
    // and the server replies 206 with bytes 8-19/20 and Content-Length 12 (20 - 8).
    const QByteArray whole = "0123456789abcdefghij";
    struct {
        const char *why;
        const char *leftBy; // the link of the try that left the part
        testsupport::Script script;
        bool resumed;
    } cases[] = {
        {"same link",
         "/a",
         {Step::send("HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 8-19/20\r\nContent-Length: 12\r\n\r\n"
                     + whole.mid(8))},
         true},
        {"another link",
         "/b",
         {Step::send("HTTP/1.0 200 OK\r\nContent-Length: 20\r\nETag: \"v1\"\r\n\r\n" + whole)},
         false},
    };
    for (const auto &c : cases) {
        ScriptedServer server({c.script});
        {
            // The inner scope closes the part file before the window opens it for the same name.
            downloads::PartFile left(savePath);
            ASSERT_TRUE(left.open(nullptr));
            left.file().write(whole.left(8));
            left.file().flush();
            // The part records the leftBy link with validator "v1", total 20 and 8 bytes held.
            // Only the "/a" case matches the link started below.
            left.remember({server.url(c.leftBy), "\"v1\"", 20, 8});
        }
        auto window = start(server.url("/a"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->client().finished(); }, 10000)) << c.why;
        EXPECT_EQ(window->client().state(), downloads::DownloadState::Done) << c.why;
        EXPECT_EQ(readFile(savePath), whole) << c.why;
        EXPECT_FALSE(QFileInfo::exists(savePath + ".part")) << c.why;
        // Each case makes exactly one request, whether it resumes or starts anew.
        ASSERT_EQ(server.requests.size(), 1) << c.why;
        // Only the resumed request carries Range from byte 8 and If-Range with the remembered
        // "v1". For the other link the full 200 body replaces the old part.
        EXPECT_EQ(server.requests[0].contains("Range: bytes=8-\r\nIf-Range: \"v1\"\r\n"), c.resumed)
            << c.why << server.requests[0].toStdString();
        // The window is destroyed and the file removed, so the next case starts with neither.
        window.reset();
        QFile::remove(savePath);
    }
}

TEST_F(DownloadWindow, CancelAsksAndDeletesThePartialFile)
{
    // 1000 bytes are promised but only 10 sent, and then the server stalls, so Abort meets a
    // transfer still running.
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789"), Step::stall()}});
    auto window = start(server.url("/a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->client().bytesReceived() == 10; }, 10000));

    // With No, the window and the .part file stay. The file is written under NAME.part while the
    // transfer runs.
    answer = desktop::MessageBox::Answer::No;
    testsupport::child<controls::Button>(window, "cmd_Abort")->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Are sure want to cancel current download ?");
    EXPECT_EQ(boxes[0].title, "Abort ?");
    EXPECT_EQ(boxes[0].icon, desktop::MessageBox::Icon::Question);
    EXPECT_EQ(boxes[0].buttons, desktop::MessageBox::Buttons::YesNo);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QFileInfo::exists(savePath + ".part"));

    // With Yes, the part file is deleted and the window hides with the status "Cancelled".
    answer = desktop::MessageBox::Answer::Yes;
    testsupport::child<controls::Button>(window, "cmd_Abort")->click();
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(window, "StatusBar1")->text(), "Status: Cancelled");
    EXPECT_FALSE(QFileInfo::exists(savePath + ".part"));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(DownloadWindow, HideToTrayAndBack)
{
    // About 1.5 s of body in pieces, so that the display refreshes.
    testsupport::Script script{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 1600\r\n\r\n")};
    // 16 pieces of 100 bytes make the promised 1600. The 100 ms pauses stretch the transfer past
    // the display's refresh, so the tooltip changes.
    for (int i = 0; i < 16; ++i) {
        script.push_back(Step::send(QByteArray(100, 'x')));
        script.push_back(Step::pause(100));
    }
    ScriptedServer server({script});
    auto window = start(server.url("/a"));
    // Command2 hides the window and creates the tray icon. The icon's tooltip starts as a fixed
    // text and becomes "Progress : " on the next refresh.
    testsupport::child<controls::Button>(window, "Command2")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->isCreated());
    EXPECT_EQ(testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->tooltip(), "Downloading Progress...");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->tooltip().startsWith("Progress : ");
        },
        5000));

    // A right-button release shows a balloon of five lines joined by "\r\n". Its time, speed and
    // size lines copy the window's labels word for word.
    window->onTrayMessage(controls::TrayIcon::kRightButtonUp);
    const controls::TrayIcon::Balloon &b = testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->lastBalloon();
    EXPECT_EQ(b.title, "Downloading...");
    EXPECT_EQ(b.icon, controls::TrayIcon::BalloonIcon::Information);
    EXPECT_EQ(b.milliseconds, 5000);
    const QStringList lines = b.text.split("\r\n");
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("Download Progress : ") && lines[0].endsWith(" %"));
    EXPECT_EQ(lines[1], "Time Left : " + testsupport::child<QLabel>(window, "lbl_Remain")->text());
    EXPECT_EQ(lines[2], "Speed : " + testsupport::child<QLabel>(window, "lbl_Speed")->text());
    EXPECT_EQ(lines[3], "Downloaded : " + testsupport::child<QLabel>(window, "lbl_Loaded")->text());
    EXPECT_EQ(lines[4], "Double Click Tray Icon To Show The Window");

    // A left-button release brings the window back and removes the tray icon.
    window->onTrayMessage(controls::TrayIcon::kLeftButtonUp);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->isCreated());

    testsupport::child<controls::Button>(window, "Command2")->click();
    // A shorter notice time lets the icon go within the 6 s wait below. 10000 is put back at the
    // end of the test.
    clipsnare::savedNoticeShownMs = 50;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->client().state() == downloads::DownloadState::Done; }, 10000));
    EXPECT_EQ(readFile(savePath), QByteArray(1600, 'x'));
    // The window's own icon says where the file went, then goes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->lastBalloon().title
                   == "Download Complete";
        },
        3000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->isCreated(); }, 6000))
        << "the tray icon goes";
    clipsnare::savedNoticeShownMs = 10000;
}

TEST_F(DownloadWindow, UnknownLengthShowsTheByteCount)
{
    testsupport::Script script{Step::send("HTTP/1.0 200 OK\r\n\r\n")};
    // There is no Content-Length, and 14 pieces of 10 bytes are followed by a stall, so the length
    // stays unknown and the transfer never ends.
    for (int i = 0; i < 14; ++i) {
        script.push_back(Step::send(QByteArray(10, 'y')));
        script.push_back(Step::pause(100));
    }
    script.push_back(Step::stall());
    ScriptedServer server({script});
    auto window = start(server.url("/a"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return testsupport::child<QLabel>(window, "Label1")->text().endsWith(" Bytes"); }, 5000));
    EXPECT_FALSE(testsupport::child<QLabel>(window, "Label1")->isHidden());
    EXPECT_TRUE(testsupport::child<QLabel>(window, "lbl_Loaded")->isHidden());
    EXPECT_TRUE(testsupport::child<QLabel>(window, "lbl_Done")->isHidden());
    // A range of 0..0 makes QProgressBar show a busy indicator instead of a percentage.
    EXPECT_EQ(testsupport::child<QProgressBar>(window, "PB")->maximum(), 0) << "busy: it moves, but says no share";
    EXPECT_EQ(testsupport::child<QLabel>(window, "lbl_Remain")->text(), "unknown");
}

TEST_F(DownloadWindow, FailuresKeepTheWindowOpen)
{
    // The window rejects an ftp link before creating any file. The box shows, and the window stays
    // open.
    auto invalid = start("ftp://127.0.0.1/x");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error: The entered URL is not valid");
    EXPECT_TRUE(invalid->isVisible());
    EXPECT_FALSE(QFileInfo::exists(savePath)) << "the chosen name stays free";
    invalid->close();
    EXPECT_FALSE(QFileInfo::exists(savePath + ".part"));

    ScriptedServer missing({{Step::send("HTTP/1.0 404 Not Found\r\n\r\n")}});
    auto notFound = start(missing.url("/gone"));
    // A 404 ends the transfer as Failed. The window stays open, and neither the file nor a part is
    // created.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notFound->client().state() == downloads::DownloadState::Failed; }, 10000));
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(notFound, "StatusBar1")->text(), "Error: File not found");
    EXPECT_TRUE(notFound->isVisible());
    EXPECT_FALSE(QFileInfo::exists(savePath)) << "no empty file for a file that is not there";
    EXPECT_FALSE(QFileInfo::exists(savePath + ".part"));
    // After a failure the bar is reset to 0 and shows the text "Failed" instead of a percentage.
    EXPECT_EQ(testsupport::child<QProgressBar>(notFound, "PB")->value(), 0) << "no full bar beside 0% after a failure";
    EXPECT_TRUE(testsupport::child<QProgressBar>(notFound, "PB")->isTextVisible());
    EXPECT_EQ(testsupport::child<QProgressBar>(notFound, "PB")->format(), "Failed");
}

// A long error is cut with "…" in the status line, whole in its tooltip.
TEST_F(DownloadWindow, LongStatusIsElidedWithItsTooltip)
{
    // The server is closed once the URL is built, so the download is refused and the status ends
    // with the socket error.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(closed.serverPort())
                           + "/a/very/long/path/to/a/video/that/does/not/load.flv";
    closed.close();
    auto window = start(url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->client().state() == downloads::DownloadState::Failed; }, 10000));
    EXPECT_TRUE(
        testsupport::child<controls::ElidedLabel>(window, "StatusBar1")->text().endsWith("(Connection refused)"));
    // Extra text makes the status surely wider than its line, so the test can check the elision
    // and the full-text tooltip.
    testsupport::child<controls::ElidedLabel>(window, "StatusBar1")
        ->setText(testsupport::child<controls::ElidedLabel>(window, "StatusBar1")->text()
                  + " and a much longer explanation of what went wrong");
    ASSERT_TRUE(testsupport::child<controls::ElidedLabel>(window, "StatusBar1")->isElided());
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(window, "StatusBar1")->toolTip(),
              testsupport::child<controls::ElidedLabel>(window, "StatusBar1")->text());
}

// A finished download says where it went, and a click on the notice opens
// that folder; without a notification area the window stays and says it.
TEST_F(DownloadWindow, FinishedDownloadTellsWhereTheFileIs)
{
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc")}});
    auto window = start(server.url("/a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    // The window's own tray icon says it: no second icon.
    EXPECT_EQ(QCoreApplication::instance()->findChildren<controls::TrayIcon *>().size(), 0);
    EXPECT_TRUE(testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->isCreated());
    EXPECT_EQ(testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->lastBalloon().title, "Download Complete");
    EXPECT_TRUE(
        testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->lastBalloon().text.startsWith("Saved video.flv"));
    // Emitting the click directly opens the folder through the shell seam as a file URL; opened
    // records it.
    emit testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->balloonClicked();
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(dir.path()).toString()});

    // Without a notification area the finished window stays open and puts the saved place in its
    // status line, with the bar at 100.
    controls::TrayIcon::setAvailableForTests(false);
    ScriptedServer again({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nxyz")}});
    auto stays = start(again.url("/b"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return testsupport::child<controls::ElidedLabel>(stays, "StatusBar1")->text().startsWith("Saved "); },
        10000));
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(stays, "StatusBar1")->text(),
              "Saved video.flv in " + dir.path());
    EXPECT_TRUE(stays->isVisible());
    EXPECT_EQ(testsupport::child<QProgressBar>(stays, "PB")->value(), 100);
}

// Where the desktop has no notification area, "Hide To Tary" minimises the
// window instead of hiding it where nothing could bring it back.
TEST_F(DownloadWindow, WithoutANotificationAreaHidingMinimises)
{
    controls::TrayIcon::setAvailableForTests(false);
    // Two of 100 bytes are sent and then the server stalls, so the transfer is still running when
    // Command2 is clicked.
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nab"), Step::stall()}});
    auto window = start(server.url("/a"));
    testsupport::child<controls::Button>(window, "Command2")->click();
    EXPECT_FALSE(testsupport::child<controls::TrayIcon>(window, "TrayIcon1")->isCreated());
    EXPECT_TRUE(window->isMinimized());
    // Minimising keeps an ordinary top-level window, so the taskbar entry can bring it back.
    EXPECT_EQ(window->windowType(), Qt::Window) << "an ordinary window, with a taskbar entry to come back by";
}

// A server that takes the connection and never answers does not leave the
// window saying "Connected" forever.
TEST_F(DownloadWindow, ASilentServerEndsWithASay)
{
    // The silence limit drops to 500 ms, and the message shows it as 0.5 seconds. 60000 is put
    // back at the end.
    clipsnare::DownloadWindow::silenceLimitMs = 500;
    ScriptedServer silent({{Step::stall()}});
    auto window = start(silent.url("/a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->client().finished(); }, 5000));
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(window, "StatusBar1")->text(),
              "Error: No data from the server for 0.5 seconds");
    EXPECT_TRUE(window->isVisible()) << "the window stays for the user to read it";
    clipsnare::DownloadWindow::silenceLimitMs = 60000;
}

// The title bar's close box asks as Cancel does; a running transfer goes on
// when the user says No, and nothing of it stays when the user says Yes.
TEST_F(DownloadWindow, TheCloseBoxAsksFirst)
{
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789"), Step::stall()}});
    auto window = start(server.url("/a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->client().bytesReceived() == 10; }, 10000));
    answer = desktop::MessageBox::Answer::No;
    // close() goes through the window's close handling, so it asks the same question as Abort.
    window->close();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Are sure want to cancel current download ?");
    EXPECT_EQ(boxes[0].title, "Abort ?");
    EXPECT_TRUE(window->isVisible()) << "No: the window stays";
    EXPECT_FALSE(window->client().finished()) << "and the transfer goes on";

    answer = desktop::MessageBox::Answer::Yes;
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->client().state(), downloads::DownloadState::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(savePath + ".part"));
    // After Yes, neither the part file nor the final name exists.
    EXPECT_FALSE(QFileInfo::exists(savePath));
}

TEST(DownloadProgress, WhatTheBarAndTheTimeSay)
{
    // The status values are fixed at 40 and "00:00:07", so each case shows how the state and the
    // lengths change what is displayed.
    downloads::DownloadStatus view;
    view.progress = 40;
    view.remaining = "00:00:07";
    using Bar = clipsnare::ProgressDisplay::Bar;
    struct {
        const char *why;
        downloads::DownloadState state;
        qint64 length, received;
        clipsnare::ProgressDisplay shown;
    } cases[] = {
        {"known length", downloads::DownloadState::ReceivingBody, 1000, 400, {Bar::Value, 40, "00:00:07"}},
        {"no length yet, nothing received", downloads::DownloadState::AwaitingReply, 0, 0, {Bar::Value, 0, "00:00:07"}},
        {"no length, bytes arriving", downloads::DownloadState::ReceivingBody, -1, 5000, {Bar::Busy, 0, "unknown"}},
        {"a redirect, nothing of the file yet",
         downloads::DownloadState::Connecting,
         0,
         0,
         {Bar::Value, 0, "00:00:07"}},
        {"failed", downloads::DownloadState::Failed, 1000, 400, {Bar::Failed, 0, "00:00:07"}},
        {"done", downloads::DownloadState::Done, -1, 5000, {Bar::Value, 100, "00:00:07"}},
    };
    // A known length shows the status' 40. Bytes without a length show Busy and "unknown". Failed
    // shows a zero Failed bar. Done shows 100 even when the length is unknown. Length 0 with
    // nothing received stays a plain 0, not busy.
    for (const auto &c : cases)
        EXPECT_EQ(clipsnare::progressDisplay(view, c.state, c.length, c.received), c.shown) << c.why;
}

// A disk that fills up: the window says so and stays, and what was written
// stays too, beside the chosen name. However long the path, the reason shows.
TEST_F(DownloadWindow, FullDiskIsShownAndTheWindowStays)
{
    CLIPSNARE_REQUIRE(testsupport::Tool::Root);
    // Mounting the 256k tmpfs needs root. A 1 MiB body with no length cannot fit in it.
    testsupport::SmallDisk disk("256k");
    ASSERT_TRUE(disk.mounted()) << "a small tmpfs, mounted as root";
    // The 60-character folder name makes the path longer than the status line, so the elision must
    // keep both ends.
    const QString deep = disk.filePath("my videos/saved from the web/" + QString(60, 'f'));
    ASSERT_TRUE(QDir().mkpath(deep));
    savePath = deep + "/video.flv";
    ScriptedServer server({{Step::send("HTTP/1.0 200 OK\r\n\r\n" + QByteArray(1024 * 1024, 'v'))}});
    auto window = start(server.url("/big.flv"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->client().finished(); }, 10000));
    EXPECT_EQ(window->client().state(), downloads::DownloadState::Failed);
    EXPECT_EQ(testsupport::child<controls::ElidedLabel>(window, "StatusBar1")->text(),
              "Error: Cannot write " + savePath + " (No space left on device)");
    ASSERT_TRUE(testsupport::child<controls::ElidedLabel>(window, "StatusBar1")->isElided())
        << "the path is longer than the line";
    // The shown text keeps the start and the reason, so the cut is in the middle of the path.
    EXPECT_TRUE(testsupport::child<controls::ElidedLabel>(window, "StatusBar1")
                    ->shownText()
                    .startsWith("Error: Cannot write /"))
        << testsupport::child<controls::ElidedLabel>(window, "StatusBar1")->shownText().toStdString();
    EXPECT_TRUE(testsupport::child<controls::ElidedLabel>(window, "StatusBar1")
                    ->shownText()
                    .endsWith("(No space left on device)"))
        << testsupport::child<controls::ElidedLabel>(window, "StatusBar1")->shownText().toStdString();
    EXPECT_TRUE(window->isVisible());
    // The bytes that fit stay in NAME.part, and the chosen name is not created.
    EXPECT_GT(QFileInfo(savePath + ".part").size(), 0) << "what fit stays until the user decides";
    EXPECT_FALSE(QFileInfo::exists(savePath));
    window->close();
}

} // namespace
