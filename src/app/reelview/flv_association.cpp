#include "reelview/flv_association.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace reelview {

namespace {

bool writeText(const QString &path, const QString &text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

// None when the file is there but cannot be read: writing it then would
// lose what it holds.
std::optional<QString> readText(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

// The value a key has in a group, or empty.
QString iniValue(const QString &text, const QString &group, const QString &key)
{
    bool inGroup = false;
    for (const QString &line : text.split('\n')) {
        const QString t = line.trimmed();
        if (t.startsWith('['))
            inGroup = t == '[' + group + ']';
        else if (inGroup && t.section('=', 0, 0).trimmed() == key)
            return t.section('=', 1);
    }
    return {};
}

QString orDefault(const QString &variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable.toLatin1().constData());
    return value.isEmpty() ? QDir::homePath() + fallback : value;
}

} // namespace

XdgFolders XdgFolders::current()
{
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    return {orDefault("XDG_DATA_HOME", "/.local/share"), orDefault("XDG_CONFIG_HOME", "/.config"),
            dirs.isEmpty() ? QStringList{"/usr/local/share", "/usr/share"} : dirs.split(':', Qt::SkipEmptyParts)};
}

QString execLine(const QString &programPath)
{
    // Quoted only when a character of the path would otherwise split or
    // change it: the shell-like reading of some openers (xdg-open's own)
    // takes the first word as it stands, quotes and all.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes =
        std::any_of(programPath.begin(), programPath.end(), [](QChar c) { return reserved.contains(c); });
    QString written;
    for (const QChar c : programPath) {
        // Inside double quotes \ " ` $ are escaped with \; a % is doubled
        // everywhere (it starts a field code).
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\'))
            written += '\\';
        if (c == '%')
            written += '%';
        written += c;
    }
    if (!needsQuotes)
        return written + " %f";
    // The desktop file's own string escaping then doubles every \.
    written.replace("\\", "\\\\");
    return "\"" + written + "\" %f";
}

QString withIniValue(const QString &text, const QString &group, const QString &key, const QString &value)
{
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString header = '[' + group + ']';
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == header) {
            start = i;
            break;
        }
    const QString entry = key + '=' + value;
    if (start < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << header << entry;
        return lines.join('\n') + '\n';
    }
    qsizetype insertAt = start + 1;
    for (qsizetype i = start + 1; i < lines.size() && !lines[i].trimmed().startsWith('['); ++i) {
        if (lines[i].section('=', 0, 0).trimmed() == key) {
            lines[i] = entry;
            return lines.join('\n') + '\n';
        }
        if (!lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    }
    lines.insert(insertAt, entry);
    return lines.join('\n') + '\n';
}

std::vector<AssociationStep> AssociateFileType(const QString &programPath, const XdgFolders &folders)
{
    const QString entryPath = folders.dataHome + "/applications/" + kPlayerDesktopFile;
    const QString mimeapps = folders.configHome + "/mimeapps.list";
    std::vector<AssociationStep> steps;

    // The type: a desktop entry that opens video/x-flv, its icon, its command.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Vexlund FLV Player\n"
                                         "GenericName=Flash Lite Video player\n"
                                         "Comment=Plays FLV video files\n"
                                         "Icon=clipsnare\n"
                                         "Exec=%1\n"
                                         "MimeType=%2;\n"
                                         "Terminal=false\n"
                                         "Categories=AudioVideo;Video;Player;\n")
                              .arg(execLine(programPath), QLatin1String(kFlvMimeType));
    // The package's own entry for this very program: a copy of the user's
    // would shadow it (and outlive it).
    QString installed;
    for (const QString &dir : folders.dataDirs) {
        const std::optional<QString> text = readText(dir + "/applications/" + kPlayerDesktopFile);
        if (text && text->contains(QStringLiteral("\nExec=") + execLine(programPath) + '\n')) {
            installed = dir + "/applications/" + kPlayerDesktopFile;
            break;
        }
    }
    if (!installed.isEmpty())
        steps.push_back({"desktop entry", installed, true});
    else
        steps.push_back({"desktop entry", entryPath, writeText(entryPath, entry)});

    // The user's choice: this entry opens FLV files, and comes first among
    // the programs offered for them (the others stay offered).
    const QString type = QLatin1String(kFlvMimeType);
    for (const QString &group : {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
        const std::optional<QString> text = readText(mimeapps);
        if (!text) {
            steps.push_back({group, mimeapps, false});
            continue;
        }
        QString value = kPlayerDesktopFile;
        if (group == "Added Associations") {
            QStringList offered = iniValue(*text, group, type).split(';', Qt::SkipEmptyParts);
            offered.removeAll(kPlayerDesktopFile);
            offered.prepend(kPlayerDesktopFile);
            value = offered.join(';') + ';';
        }
        steps.push_back({group, mimeapps, writeText(mimeapps, withIniValue(*text, group, type, value))});
    }
    return steps;
}

} // namespace reelview
