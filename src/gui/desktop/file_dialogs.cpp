/*
 * Shows Qt's file dialogs, or hands the request to a test's answerer, and turns the chosen paths
 * into one DialogResult. show() picks the source: an Open call uses the OpenAnswerer when one is
 * set, then the single-path Answerer, then a real dialog; a Save call never uses the OpenAnswerer.
 * runDialog builds the filters, start folder and size, places the dialog over its owner or the
 * screen, and returns the selected paths or nothing. resultFor then adds the default extension for
 * Save and splits the paths into names, folder and full path.
 */
#include "desktop/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace desktop {

namespace FileDialogs {

namespace {

// Largest dialog size in pixels; runDialog shrinks it to fit the screen.
constexpr int kWidth = 860;
constexpr int kHeight = 540;

Answerer &answerer()
{
    // Built on first use, one per process; empty until a test sets it.
    static Answerer a;
    return a;
}

OpenAnswerer &openAnswerer()
{
    static OpenAnswerer a;
    return a;
}

DialogResult resultFor(QStringList paths, const Settings &settings, bool save)
{
    DialogResult result;
    // An empty list or an empty first path is a cancel: the default result has count 0 and
    // cancelled true.
    if (paths.isEmpty() || paths.first().isEmpty())
        return result;
    // Save only, and only when the first path has no suffix: with extension "flv", "/v/clip"
    // becomes "/v/clip.flv", while "/v/clip.mp4" stays as it is.
    if (save && !settings.defaultExtension.isEmpty() && QFileInfo(paths.first()).suffix().isEmpty())
        paths.first() += "." + settings.defaultExtension;
    result.count = static_cast<int>(paths.size());
    result.cancelled = false;
    for (const QString &path : paths)
        result.names << QFileInfo(path).fileName();
    const QFileInfo first(paths.first());
    // Ends with a slash, so folder + names[0] gives fullPath.
    result.folder = first.absolutePath() + "/";
    result.fullPath = first.absoluteFilePath();
    return result;
}

QStringList runDialog(QWidget *owner, bool centreOverOwner, const Settings &settings, QFileDialog::AcceptMode mode)
{
    QStringList filters;
    if (!settings.filterDescription.isEmpty())
        filters << settings.filterDescription;
    filters += settings.moreFilters;
    // A folder that is not there would open the dialog in the working folder,
    // which is never where a user keeps videos: the home folder then.
    const QString folder = QFileInfo(settings.initialFolder).isDir() ? settings.initialFolder : QDir::homePath();
    // Qt separates filter entries with ";;".
    QFileDialog dialog(owner, settings.title, folder, filters.join(";;"));
    dialog.setAcceptMode(mode);
    // Save accepts a name that does not exist yet; Open needs existing files, and several only
    // when multiple is set.
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                       : settings.multiple             ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
    // An existing file is replaced only when the user says so here.
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!settings.defaultExtension.isEmpty())
        dialog.setDefaultSuffix(settings.defaultExtension);
    if (!settings.initialName.isEmpty())
        dialog.selectFile(settings.initialName);
    // Wide enough that names, sizes and dates read whole, and never larger
    // than the screen's free area.
    const QRect work =
        (owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // On an 800x600 free area the dialog is min(860, 720) by min(540, 510), that is 720x510; on
    // 1366x728 it keeps 860x540.
    dialog.resize(std::min(kWidth, work.width() * 9 / 10), std::min(kHeight, work.height() * 17 / 20));
    // The owner's frame only when asked for, present and visible; otherwise the centre of the
    // screen's free area.
    const QRect around = centreOverOwner && owner && owner->isVisible() ? owner->frameGeometry() : work;
    QRect placed(QPoint(0, 0), dialog.size());
    placed.moveCenter(around.center());
    // Over the owner, but whole on the screen.
    placed.moveLeft(std::clamp(placed.left(), work.left(), std::max(work.left(), work.right() - placed.width())));
    placed.moveTop(std::clamp(placed.top(), work.top(), std::max(work.top(), work.bottom() - placed.height())));
    dialog.move(placed.topLeft());
    // Any close other than accepting gives an empty list, which resultFor reads as a cancel.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

DialogResult show(QWidget *owner, bool centreOverOwner, const Settings &settings, QFileDialog::AcceptMode mode)
{
    const bool save = mode == QFileDialog::AcceptSave;
    QStringList paths;
    // The single path is wrapped in a list; an empty path gives a list holding one empty string,
    // which resultFor treats as a cancel.
    if (!save && openAnswerer())
        paths = openAnswerer()(settings);
    else if (answerer())
        paths = QStringList{answerer()(settings)};
    else
        paths = runDialog(owner, centreOverOwner, settings, mode);
    return resultFor(paths, settings, save);
}

} // namespace

void setOpenAnswerer(OpenAnswerer a)
{
    openAnswerer() = std::move(a);
}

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

} // namespace desktop
