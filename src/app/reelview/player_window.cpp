#include "reelview/player_window.h"

#include "config/setting_keys.h"
#include "controls/app_icon.h"
#include "controls/button.h"
#include "controls/plain_text.h"
#include "numbers/lenient_number.h"
#include "desktop/file_dialogs.h"
#include "desktop/message_box.h"
#include "desktop/twips.h"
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

constexpr int kDesignWidth = 6015; // twips
constexpr int kDesignHeight = 5925;
constexpr const char *kInitialState = " Loading Complete...";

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
    const QUrl first = data->urls().first();
    return first.isLocalFile() ? first.toLocalFile() : QString();
}

} // namespace

Form1::Form1(config::OwnConnections &own, const config::DeploymentConfig &config, const QString &programPath,
             QWidget *parent)
    : QWidget(parent), own_(own), config_(config), programPath_(programPath), programFolder_(QFileInfo(programPath).absolutePath())
{
    setWindowTitle("Vexlund FLV Player 1.00");
    setWindowIcon(controls::applicationIcon());
    // A sizable window with a close box and nothing else in its frame.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    resize(desktop::twipsToPixels(kDesignWidth), desktop::twipsToPixels(kDesignHeight));

    Picture2 = new QFrame(this);
    Picture2->setAutoFillBackground(true);
    Picture2->setBackgroundRole(QPalette::Window);
    Picture2->setFixedHeight(std::max(desktop::twipsToPixels(255), fontMetrics().height() + 4));
    Label5 = new QLabel(kInitialState, Picture2);
    Label6 = new QLabel("No File Opened", Picture2);

    Picture1 = new QFrame(this);
    Picture1->setFrameShape(QFrame::Box);
    Picture1->setAutoFillBackground(true);
    Picture1->setFixedSize(desktop::twipsToPixels(4410), desktop::twipsToPixels(4410));
    Label1 = new QLabel("Player Settings");
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    Label1->setFont(bold);
    Label3 = new QLabel("System Settings");
    Label3->setFont(bold);
    Check2 = new QCheckBox;
    Label4 = new QLabel("Stay On Top");
    Check1 = new QCheckBox;
    Label2 = new QLabel("Associate FLV Files");
    Button1 = new controls::Button("Save");
    Button1->setMinimumSize(96, 28);
    auto *logo = new QLabel;
    logo->setPixmap(controls::applicationIcon().pixmap(48, 48));
    for (QLabel *clickable : {Label2, Label4}) {
        clickable->setCursor(Qt::PointingHandCursor);
        clickable->installEventFilter(this);
    }
    auto *top = new QHBoxLayout;
    top->addWidget(logo);
    top->addWidget(Label1, 1);
    auto *stay = new QHBoxLayout;
    stay->addWidget(Check2);
    stay->addWidget(Label4, 1);
    auto *attach = new QHBoxLayout;
    attach->addWidget(Check1);
    attach->addWidget(Label2, 1);
    auto *panel = new QVBoxLayout(Picture1);
    panel->setContentsMargins(16, 14, 16, 14);
    panel->addLayout(top);
    panel->addWidget(line(Picture1));
    panel->addLayout(stay);
    panel->addWidget(line(Picture1));
    panel->addWidget(Label3);
    panel->addLayout(attach);
    panel->addWidget(line(Picture1));
    panel->addStretch();
    panel->addWidget(Button1, 0, Qt::AlignRight);
    Picture1->hide();

    mnuPop = new QMenu("pop", this);
    mnuMy = mnuPop->addAction("&Open File");
    mnuPop->addSeparator();
    mnusettings = mnuPop->addAction("&Player Settings");
    mnuabout = mnuPop->addAction("&About");
    mnuPop->addSeparator();
    mnuFlash = mnuPop->addAction("&Exit");

    connect(mnuMy, &QAction::triggered, this, &Form1::openFile);
    connect(mnusettings, &QAction::triggered, this, &Form1::showSettings);
    connect(mnuabout, &QAction::triggered, this, [this] {
        Form2 about(config_, this);
        about.exec();
    });
    connect(mnuFlash, &QAction::triggered, this, &QWidget::close);
    connect(Check2, &QCheckBox::clicked, this, &Form1::Check2_Click);
    connect(Check1, &QCheckBox::clicked, this, &Form1::Check1_Click);
    connect(Button1, &QPushButton::clicked, this, [this] {
        Picture1->hide();
        setMinimumSize(0, 0);
        applyLayout();
    });
    controls::makeLabelsPlain(this);
}

void Form1::load(const QStringList &arguments)
{
    Check2->setChecked(config::ReadSettingNumber(config::SettingKey::PlayerStayOnTop) == 1);
    if (Check2->isChecked()) {
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (shown)
            show(); // a new flag hides a shown window
    }
    const double associateAtStart = config::ReadSettingNumber(config::SettingKey::PlayerAssociate);
    Check1->setChecked(associateAtStart != 0);
    if (associateAtStart != 0)
        associate();
    restorePlacement();
    setAcceptDrops(true);
    makePlayer();
    ShockwaveFlash1->LoadMovie(0, movieAddress(programFolder_, QString()));
    ShockwaveFlash1->setBackgroundColor(0);
    applyLayout();

    const QString commandLine = commandLineText(arguments);
    if (commandLine == "-openbox")
        openFile();
    else if (!commandLine.isEmpty())
        GotADrop(commandLine);
}

// The player's own right-click menu never shows: the window's does.
void Form1::makePlayer()
{
    delete ShockwaveFlash1;
    ShockwaveFlash1 = new player::EmbeddedPlayer(own_, this);
    ShockwaveFlash1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ShockwaveFlash1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { mnuPop->popup(ShockwaveFlash1->mapToGlobal(at)); });
    connect(ShockwaveFlash1, &player::EmbeddedPlayer::FlashCall, this, &Form1::onFlashCall);
    connect(ShockwaveFlash1, &player::EmbeddedPlayer::playbackFailed, this, &Form1::cannotPlay);
    ShockwaveFlash1->show();
    Picture1->raise();
}

void Form1::GotADrop(const QString &path)
{
    makePlayer();
    Label5->setText(kInitialState);
    Label6->setText(fileCaption(path));
    Label6->adjustSize();
    QCoreApplication::processEvents();
    // The player's own word for a missing file or a folder is vague ("loading
    // failed") or nothing at all (it plays a folder as an empty list).
    const QFileInfo file(path);
    const QString problem = !file.exists()       ? QStringLiteral("it does not exist")
                            : file.isDir()       ? QStringLiteral("it is a folder")
                            : !file.isReadable() ? QStringLiteral("it cannot be read (no permission)")
                                                 : QString();
    if (!problem.isEmpty()) {
        cannotPlay(problem);
        return;
    }
    ShockwaveFlash1->FlashVars = "autostart=true";
    ShockwaveFlash1->AllowFullScreen = true;
    ShockwaveFlash1->setBackgroundColor(0);
    ShockwaveFlash1->Menu = false;
    ShockwaveFlash1->LoadMovie(0, movieAddress(programFolder_, path));
    ShockwaveFlash1->setVisible(true);
    applyLayout();
}

void Form1::openFile()
{
    desktop::FileDialogs::Settings settings;
    settings.title = "Open Video";
    settings.filterDescription = "Flash Lite Video (*.flv)";
    settings.filterPattern = "*.flv";
    settings.moreFilters = {"All Files (*)"};
    // Where videos are kept, not where programs live.
    settings.initialFolder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/";
    settings.multiple = true;
    const desktop::FileDialogs::DialogResult chosen = desktop::FileDialogs::ShowOpen(this, true, settings);
    if (chosen.cancelled)
        return;
    // Several chosen: the first plays.
    applyLayout();
    GotADrop(chosen.fullPath);
}

void Form1::cannotPlay(const QString &reason)
{
    Label5->setText(" Cannot Play This File...");
    ShockwaveFlash1->showMessage("This file cannot be played:\n" + reason);
    applyLayout();
}

void Form1::onFlashCall(const QString &name, const QStringList &values)
{
    if (name == "FSCommand") {
        if (values.contains("pause"))
            Label5->setText("Paused...");
        if (values.contains("play"))
            Label5->setText("Playing...");
    }
    applyLayout();
}

void Form1::applyLayout()
{
    if (layingOut_)
        return;
    layingOut_ = true;
    Label6->adjustSize();
    const PlayerLayout layout =
        playerLayout(size(), Picture2->height(), Picture1->size(), Picture1->isVisible(), Label6->width());
    if (layout.window != size())
        resize(layout.window);
    Picture2->setGeometry(0, 0, width(), Picture2->height());
    Label5->move(0, (Picture2->height() - Label5->sizeHint().height()) / 2);
    Label5->adjustSize();
    Label6->move(std::max(Label5->width() + 8, layout.fileLabelLeft), (Picture2->height() - Label6->height()) / 2);
    if (ShockwaveFlash1)
        ShockwaveFlash1->setGeometry(layout.player);
    Picture1->move(layout.panel);
    layingOut_ = false;
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void Form1::showSettings()
{
    Picture1->show();
    Picture1->raise();
    setMinimumSize(settingsPanelMinimum());
    applyLayout();
}

void Form1::Check2_Click()
{
    const bool onTop = Check2->isChecked();
    config::WriteSetting(config::SettingKey::PlayerStayOnTop, onTop ? "1" : "0");
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        show(); // changing the flags hides a window
}

void Form1::Check1_Click()
{
    config::WriteSetting(config::SettingKey::PlayerAssociate, Check1->isChecked() ? "1" : "0");
    if (!Check1->isChecked())
        return; // what was written stays
    const auto answer = desktop::MessageBox::show(
        this, {"Would You Like To Associate FLV Files Now ? Click Yes, To Associate Next Time You Open This Program "
               "Click NO...",
               "Attach FLV", desktop::MessageBox::Icon::Question, desktop::MessageBox::Buttons::YesNo});
    if (answer == desktop::MessageBox::Answer::Yes)
        associate();
}

void Form1::associate()
{
    AssociateFileType(programPath_, XdgFolders::current());
}

// A click on a box's label is a click on the box.
bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == Label4)
            Check2->click();
        else if (watched == Label2)
            Check1->click();
    }
    return QWidget::eventFilter(watched, event);
}

// The stored placement (twips), where it is usable: a size below 500 twips
// or a place off every screen gives the design size, centred. What is stored
// and restored is the same rectangle, the window's inside (the frame is the
// window manager's), so the place does not move from one start to the next.
void Form1::restorePlacement()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    auto stored = [](config::SettingKey key) -> std::optional<int> {
        const QString text = config::ReadSetting(key);
        if (text.isEmpty())
            return std::nullopt;
        return static_cast<int>(std::lround(numbers::leadingNumber(text)));
    };
    const int width = stored(config::SettingKey::PlayerWidth).value_or(kDesignWidth);
    const int height = stored(config::SettingKey::PlayerHeight).value_or(kDesignHeight);
    const QSize size(desktop::twipsToPixels(width > 500 ? width : kDesignWidth),
                     desktop::twipsToPixels(height > 500 ? height : kDesignHeight));
    const std::optional<int> top = stored(config::SettingKey::PlayerTop);
    const std::optional<int> left = stored(config::SettingKey::PlayerLeft);
    const QPoint place = top && left ? QPoint(desktop::twipsToPixels(*left), desktop::twipsToPixels(*top)) : QPoint();
    if (top && left && QGuiApplication::screenAt(place + QPoint(20, 20)))
        setGeometry(QRect(place, size));
    else
        setGeometry(QRect(work.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void Form1::storePlacement()
{
    const QRect inside = geometry();
    const int top = desktop::pixelsToTwips(inside.top());
    const int widthTwips = desktop::pixelsToTwips(inside.width());
    const int heightTwips = desktop::pixelsToTwips(inside.height());
    if (!reelview::placementWorthKeeping(top, widthTwips, heightTwips, isMinimized()))
        return; // the placement stored before stays
    config::WriteSetting(config::SettingKey::PlayerTop, QString::number(top));
    config::WriteSetting(config::SettingKey::PlayerLeft, QString::number(desktop::pixelsToTwips(inside.left())));
    config::WriteSetting(config::SettingKey::PlayerHeight, QString::number(heightTwips));
    config::WriteSetting(config::SettingKey::PlayerWidth, QString::number(widthTwips));
}

void Form1::closeEvent(QCloseEvent *event)
{
    storePlacement();
    QWidget::closeEvent(event);
}

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return; // not a file of this machine
    event->acceptProposedAction();
    GotADrop(path);
}

} // namespace reelview
