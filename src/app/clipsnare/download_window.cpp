#include "clipsnare/download_window.h"

#include "clipsnare/download_notice.h"
#include "clipsnare/progress_display.h"
#include "controls/button.h"
#include "controls/design_names.h"
#include "controls/elided_label.h"
#include "controls/plain_text.h"
#include "controls/tray_icon.h"
#include "desktop/file_dialogs.h"
#include "desktop/message_box.h"
#include "desktop/twips.h"
#include "downloads/progress.h"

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

DownloadWindow::DownloadWindow(config::OwnConnections &own, QWidget *parent) : QWidget(parent), client_(own)
{
    setWindowTitle("FLV Downloader");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::CustomizeWindowHint);
    setFixedSize(desktop::twipsToPixels(5295), desktop::twipsToPixels(4335));

    linkText_ = new QLineEdit;
    linkText_->setReadOnly(true);
    hideButton_ = new controls::Button("Hide To Tary");
    speedCaption_ = new QLabel("Speed:");
    speedText_ = new QLabel("0 B/s");
    remainingCaption_ = new QLabel("Remaining:");
    remainingText_ = new QLabel("00:00:00");
    loadedCaption_ = new QLabel("Downloaded:");
    loadedText_ = new QLabel("0 B / 0 B");
    receivedText_ = new QLabel("0 B / 0 B");
    receivedText_->hide();
    progressBar_ = new QProgressBar;
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setAlignment(Qt::AlignCenter);
    percentText_ = new QLabel("0%");
    cancelButton_ = new controls::Button("Cancel");
    statusBar_ = new controls::ElidedLabel("Status : None");
    // An error's reason stands at its end, after a path of any length.
    statusBar_->setElideMode(Qt::ElideMiddle);
    statusBar_->setFrameShape(QFrame::StyledPanel);
    replyHead_ = new QPlainTextEdit;
    replyHead_->setReadOnly(true);
    replyHead_->setLineWrapMode(QPlainTextEdit::NoWrap);
    urlFrame_ = new QGroupBox("Download File");
    urlCaption_ = new QLabel("Url:");
    urlText_ = new QLineEdit;
    urlDownloadButton_ = new QPushButton("Download");
    auto *frameLayout = new QHBoxLayout(urlFrame_);
    frameLayout->addWidget(urlCaption_);
    frameLayout->addWidget(urlText_);
    frameLayout->addWidget(urlDownloadButton_);
    urlFrame_->hide(); // the link arrives from the found-link window; nothing to type
    tray_ = new controls::TrayIcon(this);

    auto *grid = new QGridLayout;
    grid->addWidget(speedCaption_, 0, 0);
    grid->addWidget(speedText_, 0, 1);
    grid->addWidget(remainingCaption_, 1, 0);
    grid->addWidget(remainingText_, 1, 1);
    grid->addWidget(loadedCaption_, 2, 0);
    grid->addWidget(loadedText_, 2, 1);
    grid->addWidget(receivedText_, 2, 1);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(progressBar_, 1);
    progressRow->addWidget(percentText_);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(hideButton_);
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(linkText_);
    layout->addLayout(grid);
    layout->addLayout(progressRow);
    layout->addWidget(replyHead_, 1);
    layout->addLayout(buttons);
    layout->addWidget(statusBar_);
    layout->addWidget(urlFrame_);

    connect(urlDownloadButton_, &QPushButton::clicked, this, &DownloadWindow::download);
    connect(cancelButton_, &QPushButton::clicked, this, &DownloadWindow::cancel);
    connect(hideButton_, &QPushButton::clicked, this, &DownloadWindow::hideToTray);
    connect(tray_, &controls::TrayIcon::mouseMessage, this, &DownloadWindow::onTrayMessage);
    connect(&client_, &downloads::DownloadClient::statusChanged, this, &DownloadWindow::showStatus);
    connect(&client_, &downloads::DownloadClient::message, this, &DownloadWindow::errorBox);
    connect(&client_, &downloads::DownloadClient::ended, this, &DownloadWindow::onEnded);
    controls::setDesignNames({
        {linkText_, "Text1"},
        {hideButton_, "Command2"},
        {speedCaption_, "lbl_CaptionRate"},
        {speedText_, "lbl_Speed"},
        {remainingCaption_, "lbl_CaptionRemain"},
        {remainingText_, "lbl_Remain"},
        {loadedCaption_, "lbl_CaptionLoaded"},
        {loadedText_, "lbl_Loaded"},
        {receivedText_, "Label1"},
        {progressBar_, "PB"},
        {percentText_, "lbl_Done"},
        {cancelButton_, "cmd_Abort"},
        {statusBar_, "StatusBar1"},
        {replyHead_, "Text2"},
        {urlFrame_, "Frame2"},
        {urlCaption_, "Label4"},
        {urlText_, "txt_Url"},
        {urlDownloadButton_, "cmd_Download"},
        {tray_, "TrayIcon1"},
    });
    controls::makeLabelsPlain(this);
}

DownloadWindow::~DownloadWindow() = default;

void DownloadWindow::showEvent(QShowEvent *event)
{
    if (!centred_) {
        centred_ = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}

void DownloadWindow::errorBox(const QString &text)
{
    desktop::MessageBox::show(
        this, {text, "Error", desktop::MessageBox::Icon::Exclamation, desktop::MessageBox::Buttons::Ok});
}

void DownloadWindow::start(const downloads::DownloadRequest &request)
{
    request_ = request;
    urlText_->setText(request.link);
    show();
    download();
}

void DownloadWindow::download()
{
    QCoreApplication::processEvents();
    cancelButton_->update();
    hideButton_->update();
    QCoreApplication::processEvents();

    // The link to fetch is what the (hidden) address box holds.
    request_.link = urlText_->text();
    linkText_->setText(request_.link);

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

    filePath_ = path;
    output_ = std::make_unique<downloads::PartFile>(filePath_);
    // What an earlier try of this link left beside the name (the program
    // went down in the middle) is gone on from.
    request_.earlier = output_->earlierPart(request_.link.toUtf8());
    QString why;
    if (!(request_.earlier ? output_->openToContinue(&why) : output_->open(&why))) {
        statusBar_->setText(QStringLiteral("Error: Cannot write %1 (%2)").arg(output_->path(), why));
        return;
    }

    client_.setIdleTimeout(silenceLimitMs);
    client_.start(request_, output_.get());
}

void DownloadWindow::showStatus()
{
    const downloads::DownloadStatus &v = client_.status();
    statusBar_->setText(v.status);
    if (!v.address.isEmpty())
        linkText_->setText(v.address);
    replyHead_->setPlainText(v.replyHeader);
    loadedText_->setText(v.loaded);
    receivedText_->setText(v.received);
    loadedText_->setVisible(v.totalKnown);
    receivedText_->setVisible(!v.totalKnown);
    percentText_->setVisible(v.totalKnown);
    speedText_->setText(v.speed);
    percentText_->setText(v.percent);
    const ProgressDisplay shown = progressDisplay(v, client_.state(), client_.contentLength(), client_.bytesReceived());
    remainingText_->setText(shown.remaining);
    switch (shown.bar) {
    case ProgressDisplay::Bar::Busy:
        progressBar_->setRange(0, 0);
        break;
    case ProgressDisplay::Bar::Failed:
        progressBar_->setRange(0, 100);
        progressBar_->setValue(0);
        progressBar_->setFormat("Failed");
        progressBar_->setTextVisible(true);
        break;
    case ProgressDisplay::Bar::Value:
        progressBar_->setRange(0, 100);
        progressBar_->setValue(shown.value);
        break;
    }
    if (!v.progressTip.isEmpty() && tray_->isCreated())
        tray_->setTooltip(v.progressTip);
}

void DownloadWindow::onEnded(downloads::DownloadState state)
{
    showStatus(); // the bar and the status show how it ended
    if (state != downloads::DownloadState::Done)
        return; // the window stays with its status; the user cancels
    // The last status stays readable a moment; then the window goes and its
    // tray icon says where the file is. Without a notification area the
    // window stays, saying it itself.
    QTimer::singleShot(closeDelayMs, this, [this] {
        if (showSavedNotice(*tray_, filePath_)) {
            savedNoticeShown_ = true;
            close();
            return;
        }
        const QFileInfo saved(filePath_);
        statusBar_->setText("Saved " + saved.fileName() + " in " + saved.absolutePath());
        showNormal();
        raise();
    });
}

bool DownloadWindow::userCancels()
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

void DownloadWindow::cancel()
{
    if (userCancels())
        close();
}

void DownloadWindow::hideToTray()
{
    if (!controls::TrayIcon::available()) {
        // No notification area to come back from: minimise, as an ordinary
        // window with a taskbar entry.
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
        showMinimized();
        return;
    }
    hide();
    tray_->create("Downloading Progress...", windowIcon());
}

void DownloadWindow::onTrayMessage(int message)
{
    if (message == controls::TrayIcon::kLeftButtonUp) {
        show();
        tray_->remove();
    } else if (message == controls::TrayIcon::kRightButtonUp) {
        const QStringList lines = {
            "Download Progress : " + numbers::singleText(client_.status().progress) + " %",
            "Time Left : " + remainingText_->text(),
            "Speed : " + speedText_->text(),
            "Downloaded : " + loadedText_->text(),
            "Double Click Tray Icon To Show The Window",
        };
        tray_->showBalloon({"Downloading...", lines.join("\r\n"), controls::TrayIcon::BalloonIcon::Information, 5000});
    }
}

// Closing ends the transfer with the window, as its socket and file belong
// to it; the window object itself stays for the list that holds it.
void DownloadWindow::closeEvent(QCloseEvent *event)
{
    // A transfer that is running ends only when the user says so, as with
    // "Cancel".
    const bool running = !client_.finished() && client_.state() != downloads::DownloadState::Idle;
    if (running && !userCancels()) {
        event->ignore();
        return;
    }
    if (!savedNoticeShown_) // the notice takes the icon away itself
        tray_->remove();
    if (!client_.finished())
        client_.cancel();
    // The window is the user's only hold on what arrived: with it goes the
    // part file, never the target.
    if (output_ && client_.state() != downloads::DownloadState::Done)
        output_->discard();
    QWidget::closeEvent(event);
}

} // namespace clipsnare
