#include "clipsnare/stream_download_window.h"

#include "controls/button.h"
#include "controls/design_names.h"
#include "controls/plain_text.h"
#include "desktop/file_dialogs.h"
#include "desktop/shell.h"
#include "downloads/replay_request.h"
#include "downloads/url_parts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace clipsnare {

StreamDownloadWindow::StreamDownloadWindow(config::OwnConnections &own) : saver_(own)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Saving Stream");
    nameText_ = new QLabel;
    QFont bold = nameText_->font();
    bold.setBold(true);
    nameText_->setFont(bold);
    statusText_ = new QLabel("Fetching the manifest...");
    statusText_->setWordWrap(true);
    progressBar_ = new QProgressBar;
    progressBar_->setRange(0, 0);
    cancelButton_ = new controls::Button("Cancel");
    openFolderButton_ = new controls::Button("Open Folder");
    openFolderButton_->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(openFolderButton_);
    buttons->addWidget(cancelButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(nameText_);
    layout->addWidget(statusText_);
    layout->addWidget(progressBar_);
    layout->addLayout(buttons);
    resize(420, sizeHint().height());
    controls::makeLabelsPlain(this);

    connect(&saver_, &streams::StreamSaver::progress, this, &StreamDownloadWindow::progressed);
    connect(&saver_, &streams::StreamSaver::finished, this, &StreamDownloadWindow::ended);
    controls::setDesignNames({
        {nameText_, "name"},
        {statusText_, "status"},
        {progressBar_, "bar"},
        {cancelButton_, "cancel"},
        {openFolderButton_, "openFolder"},
    });
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (saver_.state() == streams::StreamSaver::State::Done || saver_.state() == streams::StreamSaver::State::Failed
            || saver_.state() == streams::StreamSaver::State::Cancelled)
            close();
        else
            saver_.stop(); // a live recording keeps what it has; anything else is cancelled
    });
    connect(openFolderButton_, &QPushButton::clicked, this, [this] {
        desktop::Shell::openOrTell(this, QUrl::fromLocalFile(QFileInfo(saver_.savedPath()).absolutePath()).toString());
    });
}

bool StreamDownloadWindow::start(const monitor::LinkOffer &offer)
{
    const QString link = QString::fromLatin1(offer.link.data(), static_cast<qsizetype>(offer.link.size()));
    const QString extension = downloads::savedExtension(QString::fromStdString(offer.extension), false);
    desktop::FileDialogs::Settings settings;
    settings.title = "Save Stream To : ";
    settings.filterDescription = QStringLiteral("%1 Files (*.%2)").arg(extension.toUpper(), extension);
    settings.filterPattern = "*." + extension;
    settings.defaultExtension = extension;
    settings.initialFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/";
    settings.initialName = downloads::suggestedFileName(link, extension);
    const desktop::FileDialogs::DialogResult chosen = desktop::FileDialogs::ShowSave(this, true, settings);
    if (chosen.cancelled) {
        close();
        return false;
    }
    nameText_->setText(QFileInfo(chosen.fullPath).fileName());
    streams::StreamRequest request;
    request.link = link;
    request.preferredVariant = QString::fromStdString(offer.variantLink);
    // The browser's own fields go with every request, plain or inside TLS.
    if (offer.replay)
        request.fields = downloads::replayFields(QByteArray::fromStdString(*offer.replay));
    saver_.start(request, chosen.fullPath);
    show();
    return true;
}

void StreamDownloadWindow::progressed(int done, int total, qint64 bytes)
{
    const QString size = QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
    if (saver_.live()) {
        // No end to measure against: the bar only says it goes on.
        progressBar_->setRange(0, 0);
        cancelButton_->setText("Stop");
        statusText_->setText(QStringLiteral("Recording a live stream: %1 segments, %2 MB").arg(done).arg(size));
        return;
    }
    progressBar_->setRange(0, total);
    progressBar_->setValue(done);
    statusText_->setText(QStringLiteral("Segment %1 of %2, %3 MB").arg(done).arg(total).arg(size));
    if (done == total)
        statusText_->setText(statusText_->text() + QStringLiteral(": joining into one file..."));
}

void StreamDownloadWindow::ended(bool saved)
{
    progressBar_->setRange(0, 1);
    progressBar_->setValue(saved ? 1 : 0);
    cancelButton_->setText("Close");
    if (saved) {
        QString text = QStringLiteral("Saved %1 (%2 s)").arg(saver_.savedPath()).arg(saver_.savedSeconds(), 0, 'f', 1);
        if (!saver_.notice().isEmpty())
            text += "; " + saver_.notice();
        if (saver_.piecesMissing() > 0)
            text += QStringLiteral("; segments the server no longer had: %1").arg(saver_.piecesMissing());
        statusText_->setText(text);
        openFolderButton_->show();
    } else {
        statusText_->setText(saver_.error());
    }
}

} // namespace clipsnare
