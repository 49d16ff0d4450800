/*
 * Parses INI text into a flat map keyed "section/key". NUL bytes and text that is not UTF-8 are
 * rejected before any line is read. The current section carries over from line to line, so a key
 * before any section is stored as "/key", and a repeated key keeps its last value.
 */
#include "config/ini_text.h"

#include <QStringDecoder>

namespace config {

std::optional<QHash<QString, QString>> parseIniText(const QByteArray &text)
{
    if (text.contains('\0'))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(text);
    if (utf8.hasError())
        return std::nullopt;

    QHash<QString, QString> values;
    QString section;
    for (QString line : decoded.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Under 3 characters rejects "[]"; any bad section line fails the whole text.
            if (!line.endsWith(']') || line.size() < 3)
                return std::nullopt;
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Zero also rejects an empty key name, as in "=value".
        if (equals <= 0)
            return std::nullopt;
        QString value = line.mid(equals + 1);
        for (const QChar blank : {QChar(' '), QChar('\t')}) {
            // A ";" counts as a comment only after a space or tab, so "a;b" keeps its semicolon.
            const qsizetype comment = value.indexOf(QString(blank) + ';');
            if (comment >= 0)
                value.truncate(comment);
        }
        values.insert(section + '/' + line.left(equals).trimmed(), value.trimmed());
    }
    return values;
}

} // namespace config
