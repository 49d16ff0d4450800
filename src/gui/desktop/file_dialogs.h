// The programs' file dialogs, behind a seam tests can answer.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace desktop {

namespace FileDialogs {

struct Settings {
    QString title;
    QString filterDescription; // e.g. "FLV Files (*.flv)"
    QString filterPattern; // e.g. "*.flv"
    QStringList moreFilters; // further entries, e.g. "All Files (*.*)"
    QString defaultExtension; // added to a name typed without one
    QString initialFolder;
    QString initialName; // the name the dialog offers (empty: none)
    bool multiple = false; // Open: several files may be chosen
};

struct DialogResult {
    int count = 0; // files chosen, 0 when cancelled
    QStringList names; // name part of each chosen path
    QString folder; // the path up to the names
    bool cancelled = true;
    QString fullPath; // the first chosen file
};

// Centred over the owner when centreOverOwner, else on the screen. The Save
// dialog asks before it accepts the name of an existing file.
DialogResult ShowSave(QWidget *owner, bool centreOverOwner, const Settings &settings);
DialogResult ShowOpen(QWidget *owner, bool centreOverOwner, const Settings &settings);

// Tests answer with a path (empty: cancel); the default extension is still
// added as for a real dialog. An empty function restores real dialogs.
using Answerer = std::function<QString(const Settings &)>;
void setAnswerer(Answerer answerer);

// For an Open dialog that allows several files: the test answers with all
// of them (empty: cancel).
using OpenAnswerer = std::function<QStringList(const Settings &)>;
void setOpenAnswerer(OpenAnswerer answerer);

} // namespace FileDialogs

} // namespace desktop
