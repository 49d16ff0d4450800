// An INI file read as plain text: "[Section]" lines, "key=value" lines,
// comment lines starting with ";" or "#". A value is the text after the "="
// up to the end of its line (or to " ;" that starts a comment), with the
// blanks around it removed: no lists, quotes or escapes, so that
// "example.com," stays "example.com,".
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace config {

// "Section/key" -> value; none when the text is not an INI file (a line that
// is neither blank, comment, section nor key=value; a NUL byte; text that is
// not UTF-8).
std::optional<QHash<QString, QString>> parseIniText(const QByteArray &text);

} // namespace config
