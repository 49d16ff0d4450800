// reelview offscreen: its texts and rules, the window with its dialogs and
// boxes answered by the test, and the file association in a private XDG
// tree.
#include "config/setting_keys.h"
#include "controls/button.h"
#include "desktop/file_dialogs.h"
#include "desktop/message_box.h"
#include "desktop/twips.h"
#include "player/embedded_player.h"
#include "reelview/flv_association.h"
#include "reelview/player_about_box.h"
#include "reelview/player_layout.h"
#include "reelview/player_text.h"
#include "reelview/player_window.h"
#include "support/controls.h"
#include "support/own_connections.h"
#include "support/plain_labels.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using reelview::PlayerWindow;
using testsupport::waitUntil;

// Shared by several tests below; the bad-files test also copies its first third into a shorter
// clip.
const QString kClip = CLIPSNARE_FIXTURES "/clip.flv";

// The cases show that fileCaption keeps only what follows the last separator, whether that is a
// backslash, a slash or the colon of a drive letter, so a path that ends in a separator gives the
// prefix with an empty name.
TEST(ReelviewText, FileNameInTheStrip)
{
    const std::pair<const char *, const char *> cases[] = {
        {"C:\\Videos\\a.flv", "File : a.flv"},
        {"C:/v/a.flv", "File : a.flv"},
        {"/home/me/My Videos/clip one.flv", "File : clip one.flv"},
        {"d:clip.flv", "File : clip.flv"},
        {"clip.flv", "File : clip.flv"},
        {"/folder/", "File : "},
    };
    for (const auto &[path, caption] : cases)
        EXPECT_EQ(reelview::fileCaption(path), caption) << path;
    // Backslashes become slashes in both the folder and the file, player.swf is appended to the
    // folder, and the file follows "?file=" unescaped: the next case keeps the space in "a b.flv"
    // as it is.
    EXPECT_EQ(reelview::movieAddress("C:\\Player", "C:\\Videos\\a.flv"), "C:/Player/player.swf?file=C:/Videos/a.flv");
    EXPECT_EQ(reelview::movieAddress("/opt/reelview", "/tmp/a b.flv"), "/opt/reelview/player.swf?file=/tmp/a b.flv");
    // The arguments are joined with single spaces, so a path that a shell split at its space,
    // {"/tmp/my", "clip.flv"}, becomes one path again.
    EXPECT_EQ(reelview::commandLineText({"/tmp/my", "clip.flv"}), "/tmp/my clip.flv");
}

TEST(ReelviewLayout, ResizeRulesAndTheKeptPlacement)
{
    // The settings panel is 4410 twips square, converted to pixels the same way as every twips
    // value below.
    const QSize panel(desktop::twipsToPixels(4410), desktop::twipsToPixels(4410));
    // Arguments, as the expectations show: requested size, strip height 17, panel size, whether
    // the panel shows, and a width that fileLabelLeft subtracts from the window width together
    // with 100 twips.
    const reelview::PlayerLayout free = reelview::playerLayout({300, 200}, 17, panel, false, 80);
    EXPECT_EQ(free.window, QSize(300, 200)) << "without the panel any size goes";
    // The player starts below the 17-pixel strip and takes the rest of the height: 200 - 17 = 183.
    EXPECT_EQ(free.player, QRect(0, 17, 300, 183)) << "the player fills the window below the strip";
    EXPECT_EQ(free.fileLabelLeft, 300 - 80 - desktop::twipsToPixels(100));
    // With the panel showing, a 300x200 request grows to the minimum of 4980 by 5470 twips, and
    // the panel is centred in it as half the window minus half the panel on each axis.
    const reelview::PlayerLayout small = reelview::playerLayout({300, 200}, 17, panel, true, 80);
    EXPECT_EQ(small.window, QSize(desktop::twipsToPixels(4980), desktop::twipsToPixels(5470)));
    EXPECT_EQ(small.panel,
              QPoint(small.window.width() / 2 - panel.width() / 2, small.window.height() / 2 - panel.height() / 2));
    // A request already above the minimum is kept as asked.
    EXPECT_EQ(reelview::playerLayout({600, 400}, 17, panel, true, 80).window, QSize(600, 400));

    // Only a strictly positive first value is kept, so 0 counts as the top edge. Against the
    // passing 6015 and 5925, a second value of 400 or a third of 500 is refused, and any minimised
    // window is refused.
    EXPECT_TRUE(reelview::placementWorthKeeping(900, 6015, 5925, false));
    EXPECT_FALSE(reelview::placementWorthKeeping(0, 6015, 5925, false)) << "at the top edge";
    EXPECT_FALSE(reelview::placementWorthKeeping(-300, 6015, 5925, false)) << "above it";
    EXPECT_FALSE(reelview::placementWorthKeeping(900, 400, 5925, false));
    EXPECT_FALSE(reelview::placementWorthKeeping(900, 6015, 500, false));
    EXPECT_FALSE(reelview::placementWorthKeeping(900, 6015, 5925, true)) << "minimised";
}

TEST(FlvAssociation, DesktopEntryAndDefaultInOrder)
{
    // Each step below reads and writes only under these folders.
    const reelview::XdgFolders folders = reelview::XdgFolders::current(); // the test's own, private
    const QString mimeapps = folders.configHome + "/mimeapps.list";
    QFile existing(mimeapps);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // The file already holds another default, another added entry and an unrelated section, so the
    // test can show which lines the association replaces and which it leaves alone.
    existing.write(
        "[Default Applications]\ntext/plain=editor.desktop\nvideo/x-flv=other.desktop\n\n"
        "[Added Associations]\nvideo/x-flv=other.desktop;\n\n[Removed Associations]\nimage/png=x.desktop;\n");
    existing.close();

    // The folder name has a space, which forces the Exec line to be quoted.
    const QString program = "/opt/My Player/reelview";
    const std::vector<reelview::AssociationStep> steps = reelview::AssociateFileType(program, folders);
    // Three steps in a fixed order: the entry, then the default, then the added association.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].what, "desktop entry");
    EXPECT_EQ(steps[1].what, "Default Applications");
    EXPECT_EQ(steps[2].what, "Added Associations");
    for (const reelview::AssociationStep &s : steps)
        EXPECT_TRUE(s.done) << s.what.toStdString();

    QFile entry(folders.dataHome + "/applications/reelview.desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains("\nExec=\"/opt/My Player/reelview\" %f\n")) << "quoted: the folder has a space";
    EXPECT_TRUE(text.contains("\nMimeType=video/x-flv;\n"));
    EXPECT_TRUE(text.contains("\nIcon="));

    QFile list(mimeapps);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The flv default is replaced, reelview.desktop goes ahead of other.desktop in the added list,
    // and the text/plain line and the removed section come out byte for byte as they were.
    EXPECT_EQ(QString::fromUtf8(list.readAll()),
              "[Default Applications]\ntext/plain=editor.desktop\nvideo/x-flv=reelview.desktop\n\n"
              "[Added Associations]\nvideo/x-flv=reelview.desktop;other.desktop;\n\n"
              "[Removed Associations]\nimage/png=x.desktop;\n")
        << "other entries stay as they were";

    // Again: nothing doubles.
    reelview::AssociateFileType(program, folders);
    // The file is read again from its start. A count of 2 is one use in Default Applications and
    // one in Added Associations, so the second run added nothing.
    list.seek(0);
    EXPECT_EQ(QString::fromUtf8(list.readAll()).count("reelview.desktop"), 2);

    // Only the xdg-mime cross-check below depends on this requirement.
    CLIPSNARE_REQUIRE(testsupport::Tool::XdgUtils);
    QProcess query;
    // xdg-mime reads the written list itself, which shows that desktop tools accept its format; it
    // gets up to 20 seconds to finish.
    query.start("xdg-mime", {"query", "default", "video/x-flv"});
    ASSERT_TRUE(query.waitForFinished(20000));
    EXPECT_EQ(query.readAllStandardOutput().trimmed(), "reelview.desktop");
}

// The package's entry for this program is the one made the default; the
// user gets no copy of it.
TEST(FlvAssociation, ThePackagesEntryIsUsedWhereItRunsThisProgram)
{
    // Stands for a system data folder holding a packaged entry whose Exec runs
    // /usr/lib/clipsnare/reelview.
    QTemporaryDir system;
    QDir().mkpath(system.filePath("applications"));
    QFile packaged(system.filePath("applications/reelview.desktop"));
    ASSERT_TRUE(packaged.open(QIODevice::WriteOnly));
    packaged.write("[Desktop Entry]\nType=Application\nName=Reelview\nExec=/usr/lib/clipsnare/reelview %f\n"
                   "MimeType=video/x-flv;\n");
    packaged.close();
    reelview::XdgFolders folders = reelview::XdgFolders::current();
    // Only the fake package folder is searched for existing entries.
    folders.dataDirs = {system.path()};
    const QString own = folders.dataHome + "/applications/reelview.desktop";
    // Any user entry left by an earlier test is removed, so its absence afterwards means this run
    // did not write one.
    QFile::remove(own);

    // The program matches the packaged Exec line, so step 0 names the packaged file instead of
    // writing a user copy.
    const auto steps = reelview::AssociateFileType("/usr/lib/clipsnare/reelview", folders);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].file, packaged.fileName());
    EXPECT_TRUE(steps[0].done);
    EXPECT_FALSE(QFile::exists(own)) << "no copy shadows the package's";
    QFile list(folders.configHome + "/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The default still names reelview.desktop, which here resolves to the packaged entry.
    EXPECT_TRUE(list.readAll().contains("video/x-flv=reelview.desktop\n"));

    // Another program of that name (a build of one's own) gets its own entry.
    reelview::AssociateFileType("/home/u/build/reelview", folders);
    // A different path does not match the packaged Exec, so a user entry appears and shadows the
    // package's for this user.
    EXPECT_TRUE(QFile::exists(own));
}

TEST(FlvAssociation, MissingFilesAreCreated)
{
    const reelview::XdgFolders folders = reelview::XdgFolders::current();
    // The expected text below has only the two sections the association writes, with one blank
    // line between them.
    const std::vector<reelview::AssociationStep> steps = reelview::AssociateFileType("/opt/reelview", folders);
    // Steps 1 and 2 are the Default Applications and Added Associations writes.
    EXPECT_TRUE(steps[1].done && steps[2].done);
    QFile list(folders.configHome + "/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(list.readAll()), "[Default Applications]\nvideo/x-flv=reelview.desktop\n\n[Added "
                                                 "Associations]\nvideo/x-flv=reelview.desktop;\n");
}

// Quoted only where the path needs it: an opener that reads the first word
// as it stands (xdg-open) cannot run a quoted path.
TEST(FlvAssociation, ExecLineQuotesOnlyWhatNeedsIt)
{
    // Letters, digits and - . _ + / pass unquoted, and % is doubled even without quotes; a space,
    // an apostrophe or parentheses make the whole path quoted.
    const std::pair<const char *, const char *> cases[] = {
        {"/opt/reelview/reelview", "/opt/reelview/reelview %f"},
        {"/usr/lib/clipsnare-2.0/reel_view+x", "/usr/lib/clipsnare-2.0/reel_view+x %f"},
        {"/opt/50%/reelview", "/opt/50%%/reelview %f"},
        {"/opt/my apps/reelview", "\"/opt/my apps/reelview\" %f"},
        {"/opt/it's/reelview", "\"/opt/it's/reelview\" %f"},
        {"/opt/a(1)/reelview", "\"/opt/a(1)/reelview\" %f"},
        // Inside quotes \ " ` $ get a backslash; the file's string escaping
        // then doubles every backslash.
        {"/opt/a\"b$c`d\\e%f/reelview", "\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/reelview\" %f"},
    };
    for (const auto &[path, exec] : cases)
        EXPECT_EQ(reelview::execLine(path), exec) << path;
}

// Replaces the message box and the open dialog with answerers that record every request and return
// the fixture's current answer or chosen list, so a test can change either between clicks.
class Reelview : public testing::Test {
protected:
    void SetUp() override
    {
        // this is captured rather than the value, so the answer is read when the box asks; the
        // association test changes it to Yes halfway through.
        desktop::MessageBox::setAnswerer([this](const desktop::MessageBox::Request &r) {
            boxes.push_back(r);
            return answer;
        });
        desktop::FileDialogs::setOpenAnswerer([this](const desktop::FileDialogs::Settings &s) {
            dialogs.push_back(s);
            return chosen;
        });
    }
    void TearDown() override
    {
        // The window goes first, so a box or dialog raised while it closes still reaches the
        // recording answerers rather than cleared ones.
        window.reset();
        desktop::MessageBox::setAnswerer({});
        desktop::FileDialogs::setOpenAnswerer({});
    }

    // Each call builds a new window, and the assignment destroys any earlier one. The program path
    // /opt/reelview/reelview puts the movie at /opt/reelview/player.swf.
    PlayerWindow &load(const QStringList &arguments = {})
    {
        window = std::make_unique<PlayerWindow>(own, config::DeploymentConfig::builtIn(), "/opt/reelview/reelview");
        window->show();
        window->load(arguments);
        return *window;
    }

    QString media() const
    {
        // The part of the movie address after "?file=", which is empty when no file was handed to
        // the player.
        return testsupport::child<player::EmbeddedPlayer>(window, "ShockwaveFlash1")->movie().section("?file=", 1);
    }

    std::unique_ptr<PlayerWindow> window;
    std::vector<desktop::MessageBox::Request> boxes;
    std::vector<desktop::FileDialogs::Settings> dialogs;
    QStringList chosen;
    desktop::MessageBox::Answer answer = desktop::MessageBox::Answer::No;
    config::OwnConnections &own = testsupport::ownConnections();
};

TEST_F(Reelview, LoadWithoutAFile)
{
    PlayerWindow &w = load();
    EXPECT_EQ(w.windowTitle(), "Vexlund FLV Player 1.00");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), "No File Opened");
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label5")->text(), " Loading Complete...");
    // With no file the address ends in an empty "?file=".
    EXPECT_EQ(testsupport::child<player::EmbeddedPlayer>(w, "ShockwaveFlash1")->movie(),
              "/opt/reelview/player.swf?file=");
    EXPECT_TRUE(w.acceptDrops());
    EXPECT_FALSE(testsupport::child<QCheckBox>(w, "Check2")->isChecked());
    EXPECT_TRUE(testsupport::child<QCheckBox>(w, "Check1")->isChecked()) << "ase defaults to 1";
    // This relies on the associate setting's default and on the answerer never being asked.
    EXPECT_TRUE(QFile::exists(reelview::XdgFolders::current().dataHome + "/applications/reelview.desktop"))
        << "associated at the start, without a question";
    EXPECT_TRUE(boxes.empty());
    QStringList items;
    for (QAction *a : testsupport::child<QMenu>(w, "mnuPop")->actions())
        items << (a->isSeparator() ? "-" : a->text());
    // Separators are recorded as "-" so the layout of the menu can be compared as one list.
    EXPECT_EQ(items, (QStringList{"&Open File", "-", "&Player Settings", "&About", "-", "&Exit"}));
    EXPECT_EQ(testsupport::child<player::EmbeddedPlayer>(w, "ShockwaveFlash1")->contextMenuPolicy(),
              Qt::CustomContextMenu)
        << "the player's own menu never shows";
    // A file's name is shown as it is, whatever it holds.
    w.playDroppedFile("/tmp/<img src='x.png'>.flv");
    // Markup in a file name comes through as literal text in the caption.
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), "File : <img src='x.png'>.flv");
    EXPECT_EQ(testsupport::labelsNotPlain(w), "");
    reelview::PlayerAboutBox about(config::DeploymentConfig::builtIn());
    EXPECT_EQ(testsupport::labelsNotPlain(about), "");
}

// The arguments a shell split are one path again; quotes that reached the
// program are part of the name (and such a file is not there).
TEST_F(Reelview, CommandLines)
{
    QTemporaryDir dir;
    // The copy's name has a space, which the second case needs in order to find an existing file.
    QFile::copy(kClip, dir.filePath("my clip.flv"));
    const QString spaced = dir.filePath("my clip.flv");
    struct {
        QStringList arguments;
        QString caption;
        QString media; // empty: nothing is handed to the player
    } cases[] = {
        {{kClip}, "File : clip.flv", kClip},
        {{dir.filePath("my"), "clip.flv"}, "File : my clip.flv", spaced},
        {{"\"" + dir.filePath("my"), "clip.flv\""}, "File : my clip.flv\"", ""},
    };
    for (const auto &c : cases) {
        PlayerWindow &w = load(c.arguments);
        EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), c.caption);
        if (c.media.isEmpty()) {
            EXPECT_EQ(testsupport::child<player::EmbeddedPlayer>(w, "ShockwaveFlash1")->note()->text(),
                      "This file cannot be played:\nit does not exist");
        } else {
            EXPECT_EQ(media(), c.media);
        }
        // No command line here opens the dialog.
        EXPECT_TRUE(dialogs.empty());
        window.reset();
    }
}

TEST_F(Reelview, OpenBoxAsksAtOnceAndPlaysTheFirstChosen)
{
    QTemporaryDir dir;
    // All three copies are chosen at once, in this order.
    for (const char *name : {"one.flv", "two.flv", "three.flv"}) {
        QFile::copy(kClip, dir.filePath(name));
        chosen << dir.filePath(name);
    }
    // "-openbox" opens the dialog during load, before any menu is used.
    PlayerWindow &w = load({"-openbox"});
    // Exactly one dialog, even though three files come back.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Open Video");
    EXPECT_EQ(dialogs[0].filterDescription, "Flash Lite Video (*.flv)");
    EXPECT_EQ(dialogs[0].moreFilters, QStringList{"All Files (*)"});
    EXPECT_TRUE(dialogs[0].multiple);
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), "File : one.flv");
    // Only the first chosen file reaches the player.
    EXPECT_EQ(media(), dir.filePath("one.flv"));

    // An empty chosen list stands for a cancelled dialog.
    chosen.clear(); // cancelled
    // The menu action opens the same dialog again.
    testsupport::child<QAction>(w, "mnuMy")->trigger();
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), "File : one.flv")
        << "a cancelled dialog changes nothing";
}

TEST_F(Reelview, StateFollowsOnlyPlayAndPause)
{
    PlayerWindow &w = load({kClip});
    // Up to 10 seconds for the real player to report that it plays.
    ASSERT_TRUE(waitUntil([&] { return testsupport::child<QLabel>(w, "Label5")->text() == "Playing..."; }, 10000))
        << "from the player's own report";
    // A stop command leaves the state as it was; only pause and play change it.
    emit testsupport::child<player::EmbeddedPlayer>(w, "ShockwaveFlash1")->FlashCall("FSCommand", {"stop"});
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label5")->text(), "Playing...");
    emit testsupport::child<player::EmbeddedPlayer>(w, "ShockwaveFlash1")->FlashCall("FSCommand", {"pause"});
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label5")->text(), "Paused...");
    // A call with another name is ignored even when it carries "play".
    emit testsupport::child<player::EmbeddedPlayer>(w, "ShockwaveFlash1")->FlashCall("Other", {"play"});
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label5")->text(), "Paused...");
    emit testsupport::child<player::EmbeddedPlayer>(w, "ShockwaveFlash1")->FlashCall("FSCommand", {"play"});
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label5")->text(), "Playing...");
}

TEST_F(Reelview, SettingsPanelKeepsAMinimumSize)
{
    PlayerWindow &w = load();
    // Below the minimum, so showing the panel must enlarge the window.
    w.resize(200, 150);
    w.showSettings();
    EXPECT_FALSE(testsupport::child<QFrame>(w, "Picture1")->isHidden());
    EXPECT_GE(w.width(), desktop::twipsToPixels(4980));
    // The height minimum checked here is 5370 twips.
    EXPECT_GE(w.height(), desktop::twipsToPixels(5370));
    w.resize(100, 100);
    // Gives the resize a moment to be handled before the size is read.
    QTest::qWait(20);
    EXPECT_GE(w.width(), desktop::twipsToPixels(4980)) << "no smaller while the panel shows";
    // Button1 hides the panel, which lifts the minimum.
    testsupport::child<controls::Button>(w, "Button1")->click();
    EXPECT_TRUE(testsupport::child<QFrame>(w, "Picture1")->isHidden());
    w.resize(200, 150);
    QTest::qWait(20);
    // Without the panel, 200x150 is taken exactly.
    EXPECT_EQ(w.size(), QSize(200, 150));
}

TEST_F(Reelview, StayOnTopAndAssociationBoxes)
{
    PlayerWindow &w = load();
    // Clicking the label next to the box toggles the box.
    QTest::mouseClick(testsupport::child<QLabel>(w, "Label4"), Qt::LeftButton);
    EXPECT_TRUE(testsupport::child<QCheckBox>(w, "Check2")->isChecked()) << "the label toggles its box";
    // Both the window flag and the stored "1" follow the box, and both go back at once when it is
    // clicked off.
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(config::ReadSetting(config::SettingKey::PlayerStayOnTop), "1");
    testsupport::child<QCheckBox>(w, "Check2")->click();
    EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(config::ReadSetting(config::SettingKey::PlayerStayOnTop), "0");

    // Turning association off only stores "0" and asks no question.
    testsupport::child<QCheckBox>(w, "Check1")->click(); // off: stored, no question
    EXPECT_EQ(config::ReadSetting(config::SettingKey::PlayerAssociate), "0");
    EXPECT_TRUE(boxes.empty());
    // The entry is removed so that its presence later can come only from a Yes.
    QFile::remove(reelview::XdgFolders::current().dataHome + "/applications/reelview.desktop");
    // Label2 toggles Check1 back on, which asks the question.
    QTest::mouseClick(testsupport::child<QLabel>(w, "Label2"), Qt::LeftButton); // on again: asked
    EXPECT_EQ(config::ReadSetting(config::SettingKey::PlayerAssociate), "1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Attach FLV");
    EXPECT_TRUE(boxes[0].text.startsWith("Would You Like To Associate FLV Files Now ?"));
    EXPECT_FALSE(QFile::exists(reelview::XdgFolders::current().dataHome + "/applications/reelview.desktop"))
        << "No: not now";
    // Off again, so the next click on Check1 asks once more.
    testsupport::child<QCheckBox>(w, "Check1")->click();
    // The fixture's answerer reads this value when the next box is raised.
    answer = desktop::MessageBox::Answer::Yes;
    testsupport::child<QCheckBox>(w, "Check1")->click();
    EXPECT_TRUE(QFile::exists(reelview::XdgFolders::current().dataHome + "/applications/reelview.desktop"));

    window.reset();
    boxes.clear();
    // With the setting stored as 0 before the window is built, the start must not associate.
    config::WriteSetting(config::SettingKey::PlayerAssociate, "0");
    QFile::remove(reelview::XdgFolders::current().dataHome + "/applications/reelview.desktop");
    load();
    EXPECT_FALSE(QFile::exists(reelview::XdgFolders::current().dataHome + "/applications/reelview.desktop"))
        << "ase 0: no association at the start";
}

TEST_F(Reelview, PlacementStoredAndRestored)
{
    PlayerWindow &w = load();
    // Geometry sets the inside of the window, without any frame.
    w.setGeometry(120, 90, 500, 420);
    // The window's inside is stored and restored (the desktop test checks
    // it under a window manager, where frames exist).
    const QPoint inside = w.geometry().topLeft();
    w.close();
    // Size and position are stored in twips, converted from the pixels set above.
    EXPECT_EQ(config::ReadSetting(config::SettingKey::PlayerWidth), QString::number(desktop::pixelsToTwips(500)));
    EXPECT_EQ(config::ReadSetting(config::SettingKey::PlayerHeight), QString::number(desktop::pixelsToTwips(420)));
    EXPECT_EQ(config::ReadSetting(config::SettingKey::PlayerTop), QString::number(desktop::pixelsToTwips(inside.y())));
    EXPECT_EQ(config::ReadSetting(config::SettingKey::PlayerLeft), QString::number(desktop::pixelsToTwips(inside.x())));
    window.reset();

    PlayerWindow &again = load();
    EXPECT_EQ(again.size(), QSize(500, 420));
    EXPECT_EQ(again.geometry().topLeft(), inside);
    // A negative top fails the placement rule, so closing keeps the stored top.
    again.move(120, -200); // above the top edge
    again.close();
    EXPECT_EQ(config::ReadSetting(config::SettingKey::PlayerTop), QString::number(desktop::pixelsToTwips(inside.y())))
        << "kept as it was";
    window.reset();

    // The size from the second run is still stored, 500 pixels wide.
    PlayerWindow &minimised = load();
    minimised.resize(300, 300);
    minimised.showMinimized();
    // A minimised window stores nothing, so the 300x300 resize is not kept.
    minimised.close();
    EXPECT_EQ(config::ReadSetting(config::SettingKey::PlayerWidth), QString::number(desktop::pixelsToTwips(500)));
}

TEST_F(Reelview, DropsPlayTheFirstLocalFile)
{
    PlayerWindow &w = load();
    // Sends a drag enter and then a drop with the same data, and returns whether the enter was
    // accepted.
    auto drop = [&](const QList<QUrl> &urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &dropped);
        return enter.isAccepted();
    };
    // Three local files: only the first is played.
    EXPECT_TRUE(drop({QUrl::fromLocalFile("/v/first.flv"), QUrl::fromLocalFile("/v/second.flv"),
                      QUrl::fromLocalFile("/v/third.flv")}));
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), "File : first.flv");
    // A web address is refused at the enter, and the caption stays on the earlier file.
    EXPECT_FALSE(drop({QUrl("http://example.com/web.flv")})) << "not a file of this machine";
    EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), "File : first.flv");
}

// A file that is missing, not a video, or empty: its name shows, the player
// area stays empty, nothing hangs.
// A file that cannot be played says so, with the reason, beside its name;
// closing while it loads ends promptly. A clip cut short still plays what
// there is.
TEST_F(Reelview, BadFilesSayTheyCannotBePlayedAndWhy)
{
    QTemporaryDir dir;
    // A zero-byte file.
    QFile empty(dir.filePath("empty.flv"));
    empty.open(QIODevice::WriteOnly);
    empty.close();
    QFile clip(kClip);
    clip.open(QIODevice::ReadOnly);
    QFile cut(dir.filePath("cut.flv"));
    cut.open(QIODevice::WriteOnly);
    // Only the first third of the clip's bytes: a 90000-byte clip would give 30000, which is
    // enough for it still to play.
    cut.write(clip.read(clip.size() / 3));
    cut.close();
    struct {
        QString path;
        QString caption;
        QString why; // what the picture area says once the player has answered
    } cases[] = {
        {"/nonexistent/missing.flv", "File : missing.flv", "it does not exist"},
        {dir.path(), "File : " + QFileInfo(dir.path()).fileName(), "it is a folder"},
        {CLIPSNARE_FIXTURES "/not_media.flv", "File : not_media.flv", "unrecognized file format"},
        {empty.fileName(), "File : empty.flv", "unrecognized file format"},
        {cut.fileName(), "File : cut.flv", ""},
    };
    for (const auto &c : cases) {
        PlayerWindow &w = load({c.path});
        EXPECT_EQ(testsupport::child<QLabel>(w, "Label6")->text(), c.caption);
        // The failure text starts with a space, like " Loading Complete...".
        const QString state = c.why.isEmpty() ? "Playing..." : " Cannot Play This File...";
        EXPECT_TRUE(waitUntil([&] { return testsupport::child<QLabel>(w, "Label5")->text() == state; }, 5000))
            << c.path.toStdString() << ": " << testsupport::child<QLabel>(w, "Label5")->text().toStdString();
        const QLabel *note = testsupport::child<player::EmbeddedPlayer>(w, "ShockwaveFlash1")->note();
        if (c.why.isEmpty()) {
            EXPECT_TRUE(note->isHidden()) << "the picture shows";
        } else {
            EXPECT_FALSE(note->isHidden());
            // The note's first line is fixed, and the second gives the case's reason.
            EXPECT_EQ(note->text(), "This file cannot be played:\n" + c.why);
        }
        EXPECT_TRUE(w.isVisible());
        // Lets the strip's layout settle before positions are compared.
        waitUntil([] { return false; }, 50);
        EXPECT_GE(testsupport::child<QLabel>(w, "Label6")->x(),
                  testsupport::child<QLabel>(w, "Label5")->x() + testsupport::child<QLabel>(w, "Label5")->width())
            << "the name stays beside the reason";
        QElapsedTimer clock;
        clock.start();
        // The window is destroyed while it may still be loading, and the clock measures how long
        // that takes, which must stay under 2 seconds.
        window.reset();
        EXPECT_LT(clock.elapsed(), 2000) << "closing while it loads ends promptly";
    }
}

} // namespace
