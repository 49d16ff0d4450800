#include "clipsnare/download_window.h"

#include "clipsnare/download_notice.h"
#include "clipsnare/progress_display.h"
#include "controls/button.h"
#include "controls/elided_label.h"
#include "controls/plain_text.h"
#include "controls/tray_icon.h"
#include "downloads/progress.h"
#include "desktop/file_dialogs.h"
#include "desktop/message_box.h"
#include "desktop/twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace clipsnare {

frmdownload::frmdownload(config::OwnConnections &own, QWidget *parent) : QWidget(parent), client_(own)
{
    setWindowTitle("FLV Downloader");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::CustomizeWindowHint);
    setFixedSize(desktop::twipsToPixels(5295), desktop::twipsToPixels(4335));

    Text1 = new QLineEdit;
    Text1->setReadOnly(true);
    Command2 = new controls::Button("Hide To Tary");
    lbl_CaptionRate = new QLabel("Speed:");
    lbl_Speed = new QLabel("0 B/s");
    lbl_CaptionRemain = new QLabel("Remaining:");
    lbl_Remain = new QLabel("00:00:00");
    lbl_CaptionLoaded = new QLabel("Downloaded:");
    lbl_Loaded = new QLabel("0 B / 0 B");
    Label1 = new QLabel("0 B / 0 B");
    Label1->hide();
    PB = new QProgressBar;
    PB->setRange(0, 100);
    PB->setValue(0);
    PB->setTextVisible(false);
    PB->setAlignment(Qt::AlignCenter);
    lbl_Done = new QLabel("0%");
    cmd_Abort = new controls::Button("Cancel");
    StatusBar1 = new controls::ElidedLabel("Status : None");
    // An error's reason stands at its end, after a path of any length.
    StatusBar1->setElideMode(Qt::ElideMiddle);
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    Text2 = new QPlainTextEdit;
    Text2->setReadOnly(true);
    Text2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Frame2 = new QGroupBox("Download File");
    Label4 = new QLabel("Url:");
    txt_Url = new QLineEdit;
    cmd_Download = new QPushButton("Download");
    auto *frameLayout = new QHBoxLayout(Frame2);
    frameLayout->addWidget(Label4);
    frameLayout->addWidget(txt_Url);
    frameLayout->addWidget(cmd_Download);
    Frame2->hide(); // the link arrives from the found-link window; nothing to type
    TrayIcon1 = new controls::TrayIcon(this);

    auto *grid = new QGridLayout;
    grid->addWidget(lbl_CaptionRate, 0, 0);
    grid->addWidget(lbl_Speed, 0, 1);
    grid->addWidget(lbl_CaptionRemain, 1, 0);
    grid->addWidget(lbl_Remain, 1, 1);
    grid->addWidget(lbl_CaptionLoaded, 2, 0);
    grid->addWidget(lbl_Loaded, 2, 1);
    grid->addWidget(Label1, 2, 1);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(PB, 1);
    progressRow->addWidget(lbl_Done);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command2);
    buttons->addStretch();
    buttons->addWidget(cmd_Abort);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Text1);
    layout->addLayout(grid);
    layout->addLayout(progressRow);
    layout->addWidget(Text2, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    layout->addWidget(Frame2);

    connect(cmd_Download, &QPushButton::clicked, this, &frmdownload::cmd_Download_Click);
    connect(cmd_Abort, &QPushButton::clicked, this, &frmdownload::cmd_Abort_Click);
    connect(Command2, &QPushButton::clicked, this, &frmdownload::Command2_Click);
    connect(TrayIcon1, &controls::TrayIcon::mouseMessage, this, &frmdownload::TrayIcon1_MouseMessage);
    connect(&client_, &downloads::DownloadClient::statusChanged, this, &frmdownload::showStatus);
    connect(&client_, &downloads::DownloadClient::message, this, &frmdownload::errorBox);
    connect(&client_, &downloads::DownloadClient::ended, this, &frmdownload::onEnded);
    controls::makeLabelsPlain(this);
}

frmdownload::~frmdownload() = default;

void frmdownload::showEvent(QShowEvent *event)
{
    if (!centred_) {
        centred_ = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}

void frmdownload::errorBox(const QString &text)
{
    desktop::MessageBox::show(
        this, {text, "Error", desktop::MessageBox::Icon::Exclamation, desktop::MessageBox::Buttons::Ok});
}

void frmdownload::start(const downloads::DownloadRequest &request)
{
    request_ = request;
    txt_Url->setText(request.link);
    show();
    cmd_Download_Click();
}

void frmdownload::cmd_Download_Click()
{
    QCoreApplication::processEvents();
    cmd_Abort->update();
    Command2->update();
    QCoreApplication::processEvents();

    // The link to fetch is what the (hidden) address box holds.
    request_.link = txt_Url->text();
    Text1->setText(request_.link);

    desktop::FileDialogs::Settings settings;
    const QString extension = downloads::savedExtension(request_.extension, request_.mp3);
    settings.title = request_.mp3 ? "Download MP3 To : " : "Download Video To : ";
    settings.filterDescription = QStringLiteral("%1 Files (*.%2)").arg(extension.toUpper(), extension);
    settings.filterPattern = "*." + extension;
    settings.defaultExtension = extension;
    // Where downloads go on this desktop, named after the link.
    settings.initialFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/";
    settings.initialName = downloads::suggestedFileName(request_.link, extension);
    const desktop::FileDialogs::DialogResult chosen = desktop::FileDialogs::ShowSave(this, true, settings);
    if (chosen.cancelled) {
        errorBox("Error: Save Cancelled By User !");
        close();
        return;
    }

    // The dialog itself asked before an existing file was chosen; that file
    // is replaced only when the whole download has arrived (see PartFile).
    // What cannot be replaced at all is refused at once.
    const QString path = chosen.fullPath;
    const QFileInfo existing(path);
    if (existing.exists() && (existing.isDir() || !existing.isWritable())) {
        errorBox("Error: Unable to overwrite the File");
        close();
        return;
    }

    FilePath = path;
    output_ = std::make_unique<downloads::PartFile>(FilePath);
    // What an earlier try of this link left beside the name (the program
    // went down in the middle) is gone on from.
    request_.earlier = output_->earlierPart(request_.link.toUtf8());
    QString why;
    if (!(request_.earlier ? output_->openToContinue(&why) : output_->open(&why))) {
        StatusBar1->setText(QStringLiteral("Error: Cannot write %1 (%2)").arg(output_->path(), why));
        return;
    }

    client_.setIdleTimeout(silenceLimitMs);
    client_.start(request_, output_.get());
}

void frmdownload::showStatus()
{
    const downloads::DownloadStatus &v = client_.status();
    StatusBar1->setText(v.status);
    if (!v.address.isEmpty())
        Text1->setText(v.address);
    Text2->setPlainText(v.replyHeader);
    lbl_Loaded->setText(v.loaded);
    Label1->setText(v.received);
    lbl_Loaded->setVisible(v.totalKnown);
    Label1->setVisible(!v.totalKnown);
    lbl_Done->setVisible(v.totalKnown);
    lbl_Speed->setText(v.speed);
    lbl_Done->setText(v.percent);
    const ProgressDisplay shown = progressDisplay(v, client_.state(), client_.contentLength(), client_.bytesReceived());
    lbl_Remain->setText(shown.remaining);
    switch (shown.bar) {
    case ProgressDisplay::Bar::Busy:
        PB->setRange(0, 0);
        break;
    case ProgressDisplay::Bar::Failed:
        PB->setRange(0, 100);
        PB->setValue(0);
        PB->setFormat("Failed");
        PB->setTextVisible(true);
        break;
    case ProgressDisplay::Bar::Value:
        PB->setRange(0, 100);
        PB->setValue(shown.value);
        break;
    }
    if (!v.progressTip.isEmpty() && TrayIcon1->isCreated())
        TrayIcon1->setTooltip(v.progressTip);
}

void frmdownload::onEnded(downloads::DownloadState state)
{
    showStatus(); // the bar and the status show how it ended
    if (state != downloads::DownloadState::Done)
        return; // the window stays with its status; the user cancels
    // The last status stays readable a moment; then the window goes and its
    // tray icon says where the file is. Without a notification area the
    // window stays, saying it itself.
    QTimer::singleShot(closeDelayMs, this, [this] {
        if (showSavedNotice(*TrayIcon1, FilePath)) {
            savedNoticeShown_ = true;
            close();
            return;
        }
        const QFileInfo saved(FilePath);
        StatusBar1->setText("Saved " + saved.fileName() + " in " + saved.absolutePath());
        showNormal();
        raise();
    });
}

bool frmdownload::userCancels()
{
    const auto answer =
        desktop::MessageBox::show(this, {"Are sure want to cancel current download ?", "Abort ?",
                                          desktop::MessageBox::Icon::Question, desktop::MessageBox::Buttons::YesNo});
    if (answer != desktop::MessageBox::Answer::Yes)
        return false;
    client_.cancel();
    if (output_)
        output_->discard();
    return true;
}

void frmdownload::cmd_Abort_Click()
{
    if (userCancels())
        close();
}

void frmdownload::Command2_Click()
{
    if (!controls::TrayIcon::available()) {
        // No notification area to come back from: minimise, as an ordinary
        // window with a taskbar entry.
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
        showMinimized();
        return;
    }
    hide();
    TrayIcon1->create("Downloading Progress...", windowIcon());
}

void frmdownload::TrayIcon1_MouseMessage(int message)
{
    if (message == controls::TrayIcon::kLeftButtonUp) {
        show();
        TrayIcon1->remove();
    } else if (message == controls::TrayIcon::kRightButtonUp) {
        const QStringList lines = {
            "Download Progress : " + numbers::singleText(client_.status().progress) + " %",
            "Time Left : " + lbl_Remain->text(),
            "Speed : " + lbl_Speed->text(),
            "Downloaded : " + lbl_Loaded->text(),
            "Double Click Tray Icon To Show The Window",
        };
        TrayIcon1->showBalloon(
            {"Downloading...", lines.join("\r\n"), controls::TrayIcon::BalloonIcon::Information, 5000});
    }
}

// Closing ends the transfer with the window, as its socket and file belong
// to it; the window object itself stays for the list that holds it.
void frmdownload::closeEvent(QCloseEvent *event)
{
    // A transfer that is running ends only when the user says so, as with
    // "Cancel".
    const bool running = !client_.finished() && client_.state() != downloads::DownloadState::Idle;
    if (running && !userCancels()) {
        event->ignore();
        return;
    }
    if (!savedNoticeShown_) // the notice takes the icon away itself
        TrayIcon1->remove();
    if (!client_.finished())
        client_.cancel();
    // The window is the user's only hold on what arrived: with it goes the
    // part file, never the target.
    if (output_ && client_.state() != downloads::DownloadState::Done)
        output_->discard();
    QWidget::closeEvent(event);
}

} // namespace clipsnare
