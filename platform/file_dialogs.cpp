/*
 * Shows open and save file dialogs and turns the chosen path into a DialogResult holding the name,
 * folder and full path. A function installed with setAnswerer, when set, answers in place of the
 * real dialog, so no window appears. An empty path from either one leaves the result at its
 * defaults.
 */
#include "platform/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace FileDialogs {

namespace {

// A function-local static gives one answerer for the whole program, built on first use.
Answerer &answerer()
{
    static Answerer a;
    return a;
}

DialogResult resultFor(QString path, const Settings &settings)
{
    DialogResult result;
    if (path.isEmpty())
        return result;
    // This applies only to saves, because show passes empty Settings for opens. With extension
    // "txt", "report" becomes "report.txt", while "report.csv" stays as it is.
    if (!settings.defaultExtension.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += "." + settings.defaultExtension;
    const QFileInfo info(path);
    result.count = 1;
    result.cancelled = false;
    result.names = {info.fileName()};
    // The folder always ends in a slash, so folder plus the name rebuilds the full path.
    result.folder = info.absolutePath() + "/";
    result.fullPath = info.absoluteFilePath();
    return result;
}

QString runDialog(QWidget *owner, bool centreOverOwner, const Settings &settings, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(owner, settings.title, settings.initialFolder,
                       settings.filterDescription.isEmpty() ? QString() : settings.filterDescription);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // With overwrite prompts off, picking an existing file for a save returns it without asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!settings.initialName.isEmpty())
        dialog.selectFile(settings.initialName);
    dialog.adjustSize();
    // Centres over the owner's frame only when asked and an owner exists, and otherwise over the
    // primary screen's usable area. The adjustSize call above gives rect() its final size first.
    const QRect around = centreOverOwner && owner ? owner->frameGeometry()
                                                  : QGuiApplication::primaryScreen()->availableGeometry();
    dialog.move(around.center() - dialog.rect().center());
    // A rejected dialog, or one with no selection, yields an empty string, which resultFor treats
    // as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

DialogResult show(QWidget *owner, bool centreOverOwner, const Settings &settings, QFileDialog::AcceptMode mode)
{
    const QString path = answerer() ? answerer()(settings) : runDialog(owner, centreOverOwner, settings, mode);
    // Opens get default Settings, so no extension is added to a file the user picked.
    return resultFor(path, mode == QFileDialog::AcceptSave ? settings : Settings{});
}

} // namespace

void setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

DialogResult ShowSave(QWidget *owner, bool centreOverOwner, const Settings &settings)
{
    return show(owner, centreOverOwner, settings, QFileDialog::AcceptSave);
}

DialogResult ShowOpen(QWidget *owner, bool centreOverOwner, const Settings &settings)
{
    return show(owner, centreOverOwner, settings, QFileDialog::AcceptOpen);
}

} // namespace FileDialogs
