/*
 * The player's main window: a state strip at the top, an embedded player below it, a settings
 * panel that floats in the middle while shown, and a right-click menu. After show, load() reads
 * the stored settings, restores the placement, creates the player and acts on the command line.
 * Each file played, whether from the command line, the file dialog or a drop, goes through
 * playDroppedFile, which replaces the player with a new one. Every change of size or text ends in
 * applyLayout, the one place that positions the children. The two check boxes write their settings
 * as soon as they are clicked; the placement is stored when the window closes.
 */
#include "reelview/player_window.h"

#include "config/setting_keys.h"
#include "controls/app_icon.h"
#include "controls/button.h"
#include "controls/design_names.h"
#include "controls/plain_text.h"
#include "desktop/file_dialogs.h"
#include "desktop/message_box.h"
#include "desktop/twips.h"
#include "numbers/lenient_number.h"
#include "player/embedded_player.h"
#include "reelview/flv_association.h"
#include "reelview/player_about_box.h"
#include "reelview/player_layout.h"
#include "reelview/player_text.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace reelview {

namespace {

// The window's size in twips, used for the first resize and whenever the stored size is unusable.
constexpr int kDesignWidth = 6015; // twips
constexpr int kDesignHeight = 5925;
// Shown again each time a file starts to load; the leading space is part of the text.
constexpr const char *kInitialState = " Loading Complete...";

// A sunken horizontal rule that separates the groups of the settings panel.
QFrame *line(QWidget *parent)
{
    auto *l = new QFrame(parent);
    l->setFrameShape(QFrame::HLine);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

// The first local file of a drop, or empty.
QString droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return {};
    // Only the first URL counts. A URL that is not a local file (http, for example) gives an empty
    // path, so the drag is refused.
    const QUrl first = data->urls().first();
    return first.isLocalFile() ? first.toLocalFile() : QString();
}

} // namespace

PlayerWindow::PlayerWindow(config::OwnConnections &own, const config::DeploymentConfig &config,
                           const QString &programPath, QWidget *parent)
    : QWidget(parent), own_(own), config_(config), programPath_(programPath),
      programFolder_(QFileInfo(programPath).absolutePath())
{
    setWindowTitle("Vexlund FLV Player 1.00");
    setWindowIcon(controls::applicationIcon());
    // A sizable window with a close box and nothing else in its frame.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // Only the first size: restorePlacement in load() sets the real geometry.
    resize(desktop::twipsToPixels(kDesignWidth), desktop::twipsToPixels(kDesignHeight));

    stateStrip_ = new QFrame(this);
    stateStrip_->setAutoFillBackground(true);
    stateStrip_->setBackgroundRole(QPalette::Window);
    // The larger of 255 twips and the font's line height plus 4 pixels, so a big font still fits
    // the strip.
    stateStrip_->setFixedHeight(std::max(desktop::twipsToPixels(255), fontMetrics().height() + 4));
    // Both labels are children of the strip and are placed by hand in applyLayout, not by a
    // layout.
    stateText_ = new QLabel(kInitialState, stateStrip_);
    fileNameText_ = new QLabel("No File Opened", stateStrip_);

    // A child of the window outside any layout: applyLayout centres it over the player, and it
    // stays hidden until showSettings.
    settingsPanel_ = new QFrame(this);
    settingsPanel_->setFrameShape(QFrame::Box);
    settingsPanel_->setAutoFillBackground(true);
    settingsPanel_->setFixedSize(desktop::twipsToPixels(4410), desktop::twipsToPixels(4410));
    settingsHeading_ = new QLabel("Player Settings");
    QFont bold = settingsHeading_->font();
    bold.setBold(true);
    // One bold font serves both headings.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    settingsHeading_->setFont(bold);
    systemHeading_ = new QLabel("System Settings");
    systemHeading_->setFont(bold);
    stayOnTopCheck_ = new QCheckBox;
    stayOnTopText_ = new QLabel("Stay On Top");
    associateCheck_ = new QCheckBox;
    associateText_ = new QLabel("Associate FLV Files");
    saveButton_ = new controls::Button("Save");
    saveButton_->setMinimumSize(96, 28);
    auto *logo = new QLabel;
    logo->setPixmap(controls::applicationIcon().pixmap(48, 48));
    // The filter makes a left click on either text toggle its check box, as eventFilter does.
    for (QLabel *clickable : {associateText_, stayOnTopText_}) {
        clickable->setCursor(Qt::PointingHandCursor);
        clickable->installEventFilter(this);
    }
    auto *top = new QHBoxLayout;
    top->addWidget(logo);
    top->addWidget(settingsHeading_, 1);
    auto *stay = new QHBoxLayout;
    stay->addWidget(stayOnTopCheck_);
    stay->addWidget(stayOnTopText_, 1);
    auto *attach = new QHBoxLayout;
    attach->addWidget(associateCheck_);
    attach->addWidget(associateText_, 1);
    auto *panel = new QVBoxLayout(settingsPanel_);
    panel->setContentsMargins(16, 14, 16, 14);
    panel->addLayout(top);
    panel->addWidget(line(settingsPanel_));
    panel->addLayout(stay);
    panel->addWidget(line(settingsPanel_));
    panel->addWidget(systemHeading_);
    panel->addLayout(attach);
    panel->addWidget(line(settingsPanel_));
    panel->addStretch();
    panel->addWidget(saveButton_, 0, Qt::AlignRight);
    settingsPanel_->hide();

    // Shown from the player's custom context-menu signal, connected in makePlayer.
    contextMenu_ = new QMenu("pop", this);
    openFileAction_ = contextMenu_->addAction("&Open File");
    contextMenu_->addSeparator();
    settingsAction_ = contextMenu_->addAction("&Player Settings");
    aboutAction_ = contextMenu_->addAction("&About");
    contextMenu_->addSeparator();
    exitAction_ = contextMenu_->addAction("&Exit");

    connect(openFileAction_, &QAction::triggered, this, &PlayerWindow::openFile);
    connect(settingsAction_, &QAction::triggered, this, &PlayerWindow::showSettings);
    // Modal and on the stack, so the about box is destroyed when exec returns.
    connect(aboutAction_, &QAction::triggered, this, [this] {
        PlayerAboutBox about(config_, this);
        about.exec();
    });
    // Exit goes through close(), so closeEvent still stores the placement.
    connect(exitAction_, &QAction::triggered, this, &QWidget::close);
    // clicked, not toggled: setChecked in load() does not fire these, so reading the settings at
    // start neither writes them back nor asks the question.
    connect(stayOnTopCheck_, &QCheckBox::clicked, this, &PlayerWindow::applyStayOnTop);
    connect(associateCheck_, &QCheckBox::clicked, this, &PlayerWindow::applyAssociation);
    // Save only hides the panel and drops the minimum size; both settings were already written
    // when their boxes were clicked.
    connect(saveButton_, &QPushButton::clicked, this, [this] {
        settingsPanel_->hide();
        setMinimumSize(0, 0);
        applyLayout();
    });
    controls::setDesignNames({
        {stateStrip_, "Picture2"},
        {stateText_, "Label5"},
        {fileNameText_, "Label6"},
        {settingsPanel_, "Picture1"},
        {settingsHeading_, "Label1"},
        {systemHeading_, "Label3"},
        {stayOnTopCheck_, "Check2"},
        {stayOnTopText_, "Label4"},
        {associateCheck_, "Check1"},
        {associateText_, "Label2"},
        {saveButton_, "Button1"},
        {contextMenu_, "mnuPop"},
        {openFileAction_, "mnuMy"},
        {settingsAction_, "mnusettings"},
        {aboutAction_, "mnuabout"},
        {exitAction_, "mnuFlash"},
    });
    controls::makeLabelsPlain(this);
}

void PlayerWindow::load(const QStringList &arguments)
{
    // Only a stored 1 turns the option on.
    stayOnTopCheck_->setChecked(config::ReadSettingNumber(config::SettingKey::PlayerStayOnTop) == 1);
    if (stayOnTopCheck_->isChecked()) {
        const bool shown = isVisible();
        // isVisible is read first because setting a flag on a shown window hides it; main calls
        // show before load, so it is shown again here.
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (shown)
            show(); // a new flag hides a shown window
    }
    // Any nonzero value associates at once, without the question applyAssociation asks.
    const double associateAtStart = config::ReadSettingNumber(config::SettingKey::PlayerAssociate);
    associateCheck_->setChecked(associateAtStart != 0);
    if (associateAtStart != 0)
        associate();
    // Restored before the player exists, so the first layout uses the final size.
    restorePlacement();
    setAcceptDrops(true);
    makePlayer();
    // An empty path gives the movie with an empty file parameter, so the player shows no video
    // until a file comes.
    player_->LoadMovie(0, movieAddress(programFolder_, QString()));
    player_->setBackgroundColor(0);
    applyLayout();

    // The joined line equals "-openbox" only when that is the sole argument. Anything else is
    // taken as one path, spaces included.
    const QString commandLine = commandLineText(arguments);
    if (commandLine == "-openbox")
        openFile();
    else if (!commandLine.isEmpty())
        playDroppedFile(commandLine);
}

// The player's own right-click menu never shows: the window's does.
void PlayerWindow::makePlayer()
{
    // Each call replaces the player, so every file starts in a new one with no state from the
    // last.
    delete player_;
    player_ = new player::EmbeddedPlayer(own_, this);
    player_->setObjectName("ShockwaveFlash1");
    // With a custom policy the player emits customContextMenuRequested, and the window's own menu
    // is shown at that point.
    player_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(player_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { contextMenu_->popup(player_->mapToGlobal(at)); });
    connect(player_, &player::EmbeddedPlayer::FlashCall, this, &PlayerWindow::onFlashCall);
    // Failures the player reports come to the same handler as the missing-file checks below.
    connect(player_, &player::EmbeddedPlayer::playbackFailed, this, &PlayerWindow::cannotPlay);
    player_->show();
    // The new player is the newest child and would otherwise cover the settings panel.
    settingsPanel_->raise();
}

void PlayerWindow::playDroppedFile(const QString &path)
{
    makePlayer();
    stateText_->setText(kInitialState);
    fileNameText_->setText(fileCaption(path));
    fileNameText_->adjustSize();
    // Lets the new state and file texts paint before the checks and the load.
    QCoreApplication::processEvents();
    // The player's own word for a missing file or a folder is vague ("loading
    // failed") or nothing at all (it plays a folder as an empty list).
    const QFileInfo file(path);
    // Checked in this order: a path that does not exist is reported as missing before anything
    // else is tested.
    const QString problem = !file.exists()       ? QStringLiteral("it does not exist")
                            : file.isDir()       ? QStringLiteral("it is a folder")
                            : !file.isReadable() ? QStringLiteral("it cannot be read (no permission)")
                                                 : QString();
    if (!problem.isEmpty()) {
        cannotPlay(problem);
        return;
    }
    // The player's options are set before LoadMovie so the movie starts with them.
    player_->FlashVars = "autostart=true";
    player_->AllowFullScreen = true;
    player_->setBackgroundColor(0);
    player_->Menu = false;
    player_->LoadMovie(0, movieAddress(programFolder_, path));
    player_->setVisible(true);
    applyLayout();
}

void PlayerWindow::openFile()
{
    desktop::FileDialogs::Settings settings;
    settings.title = "Open Video";
    settings.filterDescription = "Flash Lite Video (*.flv)";
    settings.filterPattern = "*.flv";
    settings.moreFilters = {"All Files (*)"};
    // Where videos are kept, not where programs live.
    settings.initialFolder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/";
    settings.multiple = true;
    // An empty path comes back only as a cancel; a chosen file is played straight away.
    const desktop::FileDialogs::DialogResult chosen = desktop::FileDialogs::ShowOpen(this, true, settings);
    if (chosen.cancelled)
        return;
    // Several chosen: the first plays.
    applyLayout();
    // fullPath is taken as the single file to play.
    playDroppedFile(chosen.fullPath);
}

void PlayerWindow::cannotPlay(const QString &reason)
{
    // The strip says the file cannot play; the reason goes to the player's own message.
    stateText_->setText(" Cannot Play This File...");
    player_->showMessage("This file cannot be played:\n" + reason);
    // The state text is now a different length, so the file label may have to move.
    applyLayout();
}

void PlayerWindow::onFlashCall(const QString &name, const QStringList &values)
{
    // Only FSCommand calls change the state text. When one holds both "pause" and "play",
    // "Playing..." wins because it is set last.
    if (name == "FSCommand") {
        if (values.contains("pause"))
            stateText_->setText("Paused...");
        if (values.contains("play"))
            stateText_->setText("Playing...");
    }
    applyLayout();
}

void PlayerWindow::applyLayout()
{
    // resize() below can deliver a resize event that calls back here; the flag stops that nested
    // pass.
    if (layingOut_)
        return;
    layingOut_ = true;
    // The label is sized to its text before its width is handed to playerLayout.
    fileNameText_->adjustSize();
    const PlayerLayout layout = playerLayout(size(), stateStrip_->height(), settingsPanel_->size(),
                                             settingsPanel_->isVisible(), fileNameText_->width());
    // The window is resized only when the rules grew it, which happens only while the panel shows.
    if (layout.window != size())
        resize(layout.window);
    stateStrip_->setGeometry(0, 0, width(), stateStrip_->height());
    // Centred in the strip by its size hint, then sized to its text.
    stateText_->move(0, (stateStrip_->height() - stateText_->sizeHint().height()) / 2);
    stateText_->adjustSize();
    // The file label sits at the strip's right end but never overlaps the state text. Example:
    // state text 120 pixels wide and fileLabelLeft 90 put the label at 128.
    fileNameText_->move(std::max(stateText_->width() + 8, layout.fileLabelLeft),
                        (stateStrip_->height() - fileNameText_->height()) / 2);
    // A resize can arrive before load() has created a player.
    if (player_)
        player_->setGeometry(layout.player);
    settingsPanel_->move(layout.panel);
    layingOut_ = false;
}

void PlayerWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void PlayerWindow::showSettings()
{
    settingsPanel_->show();
    settingsPanel_->raise();
    // The window cannot be shrunk below the panel's minimum until Save resets it to 0 by 0.
    setMinimumSize(settingsPanelMinimum());
    applyLayout();
}

void PlayerWindow::applyStayOnTop()
{
    const bool onTop = stayOnTopCheck_->isChecked();
    // Written as soon as the box is clicked, as "1" or "0".
    config::WriteSetting(config::SettingKey::PlayerStayOnTop, onTop ? "1" : "0");
    const bool shown = isVisible();
    // Changing the flag hides a shown window, so visibility is read first.
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        show(); // changing the flags hides a window
}

void PlayerWindow::applyAssociation()
{
    // The setting is written before the question. With No it stays 1, so load() associates at the
    // next start.
    config::WriteSetting(config::SettingKey::PlayerAssociate, associateCheck_->isChecked() ? "1" : "0");
    if (!associateCheck_->isChecked())
        return; // what was written stays
    const auto answer = desktop::MessageBox::show(
        this, {"Would You Like To Associate FLV Files Now ? Click Yes, To Associate Next Time You Open This Program "
               "Click NO...",
               "Attach FLV", desktop::MessageBox::Icon::Question, desktop::MessageBox::Buttons::YesNo});
    if (answer == desktop::MessageBox::Answer::Yes)
        associate();
}

void PlayerWindow::associate()
{
    // The folders come from the environment at each call; the list of steps is not used here.
    AssociateFileType(programPath_, XdgFolders::current());
}

// A click on a box's label is a click on the box.
bool PlayerWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release counts. click() toggles the box and emits clicked, so the same
    // handlers run as for a click on the box itself.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == stayOnTopText_)
            stayOnTopCheck_->click();
        else if (watched == associateText_)
            associateCheck_->click();
    }
    // The event is always passed on, so the label still gets it.
    return QWidget::eventFilter(watched, event);
}

// The stored placement (twips), where it is usable: a size below 500 twips
// or a place off every screen gives the design size, centred. What is stored
// and restored is the same rectangle, the window's inside (the frame is the
// window manager's), so the place does not move from one start to the next.
void PlayerWindow::restorePlacement()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // When there is no primary screen, a 1024 by 768 area stands in for the work area.
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    auto stored = [](config::SettingKey key) -> std::optional<int> {
        const QString text = config::ReadSetting(key);
        if (text.isEmpty())
            return std::nullopt;
        // Only the leading number of the stored text is used, rounded to the nearest whole twip;
        // an empty text counts as not stored.
        return static_cast<int>(std::lround(numbers::leadingNumber(text)));
    };
    const int width = stored(config::SettingKey::PlayerWidth).value_or(kDesignWidth);
    const int height = stored(config::SettingKey::PlayerHeight).value_or(kDesignHeight);
    // A stored side of 500 twips or less falls back to the design size for that side only.
    const QSize size(desktop::twipsToPixels(width > 500 ? width : kDesignWidth),
                     desktop::twipsToPixels(height > 500 ? height : kDesignHeight));
    const std::optional<int> top = stored(config::SettingKey::PlayerTop);
    const std::optional<int> left = stored(config::SettingKey::PlayerLeft);
    // A place is used only when both top and left are stored.
    const QPoint place = top && left ? QPoint(desktop::twipsToPixels(*left), desktop::twipsToPixels(*top)) : QPoint();
    // The point 20 pixels inside the top-left corner must lie on some screen. Example: a left edge
    // stored for a screen that is no longer attached centres the window instead.
    if (top && left && QGuiApplication::screenAt(place + QPoint(20, 20)))
        setGeometry(QRect(place, size));
    else
        setGeometry(QRect(work.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void PlayerWindow::storePlacement()
{
    // geometry() excludes the frame, the same rectangle restorePlacement sets.
    const QRect inside = geometry();
    const int top = desktop::pixelsToTwips(inside.top());
    const int widthTwips = desktop::pixelsToTwips(inside.width());
    const int heightTwips = desktop::pixelsToTwips(inside.height());
    // A minimised window, one at the screen's top edge or above it, and one 500 twips or smaller
    // on a side leave the stored values unchanged.
    if (!reelview::placementWorthKeeping(top, widthTwips, heightTwips, isMinimized()))
        return; // the placement stored before stays
    config::WriteSetting(config::SettingKey::PlayerTop, QString::number(top));
    config::WriteSetting(config::SettingKey::PlayerLeft, QString::number(desktop::pixelsToTwips(inside.left())));
    config::WriteSetting(config::SettingKey::PlayerHeight, QString::number(heightTwips));
    config::WriteSetting(config::SettingKey::PlayerWidth, QString::number(widthTwips));
}

void PlayerWindow::closeEvent(QCloseEvent *event)
{
    // Stored before the base class handles the close.
    storePlacement();
    QWidget::closeEvent(event);
}

void PlayerWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag without a local file is not accepted, so it cannot be dropped.
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void PlayerWindow::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return; // not a file of this machine
    event->acceptProposedAction();
    // A drop plays the same way as a file from the command line or the dialog.
    playDroppedFile(path);
}

} // namespace reelview
