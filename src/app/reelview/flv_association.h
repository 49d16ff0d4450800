// Makes reelview the program that opens FLV files, the freedesktop way: a
// desktop entry for it that handles video/x-flv (the installed package's,
// when it runs this program; else one of the user's own), and that entry as
// the user's default for video/x-flv in mimeapps.list. The steps run in their
// order; one that fails is skipped. Nothing is ever asked here.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace reelview {

struct XdgFolders {
    QString dataHome; // $XDG_DATA_HOME, or ~/.local/share
    QString configHome; // $XDG_CONFIG_HOME, or ~/.config
    QStringList dataDirs; // $XDG_DATA_DIRS, or /usr/local/share and /usr/share
    static XdgFolders current();
};

struct AssociationStep {
    QString what;
    QString file;
    bool done = false;
};

inline constexpr const char *kFlvMimeType = "video/x-flv";
inline constexpr const char *kPlayerDesktopFile = "reelview.desktop";

std::vector<AssociationStep> AssociateFileType(const QString &programPath, const XdgFolders &folders);

// The desktop entry's Exec value for the program: its path, quoted only when
// it holds a space or another character the Exec syntax reserves, and the
// file's field code.
QString execLine(const QString &programPath);

// `text` of an INI-like file with `key` set to `value` in `group`; every
// other line stays as it was, and a missing group is added at the end.
QString withIniValue(const QString &text, const QString &group, const QString &key, const QString &value);

} // namespace reelview
