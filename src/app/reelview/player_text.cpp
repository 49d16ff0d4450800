/*
 * Builds the player's texts from plain strings: the caption shown for an opened file, the address
 * that hands the file to the player movie, and the command line joined back into one text. Nothing
 * here touches the disk or checks that a path exists.
 */
#include "reelview/player_text.h"

namespace reelview {

QString fileCaption(const QString &path)
{
    // The cut falls after whichever separator comes last. For "C:\Videos\clip.flv" it is the "\"
    // at index 9, giving "File : clip.flv"; with no separator it is -1, and the whole path is
    // kept.
    const qsizetype cut = std::max({path.lastIndexOf('\\'), path.lastIndexOf(':'), path.lastIndexOf('/')});
    return "File : " + path.mid(cut + 1);
}

QString movieAddress(const QString &programFolder, const QString &path)
{
    // Copies, because QString::replace changes its string in place and both arguments are const.
    // Neither part is URL-encoded; an empty path gives an address that ends in "?file=".
    QString folder = programFolder;
    QString file = path;
    return folder.replace('\\', '/') + "/player.swf?file=" + file.replace('\\', '/');
}

QString commandLineText(const QStringList &arguments)
{
    // For example {"my", "clip.flv"} becomes "my clip.flv". An empty list gives an empty text.
    return arguments.join(' ');
}

} // namespace reelview
