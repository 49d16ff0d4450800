// Command-line options read the getopt_long way: --name=value or --name
// value, -x value or -xvalue, short flags together (-qv), "--" ending the
// options and a lone "-" as an operand.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <span>

namespace cli {

struct Option {
    const char *longName; // without its "--"
    char shortName = 0; // 0: none
    const char *valueName = nullptr; // null: a flag, which takes no value
    bool repeats = false; // may be given more than once
};

struct ParsedOptions {
    std::map<QString, QStringList> values; // by long name; a flag holds an empty value per use
    QStringList operands;

    bool has(const char *longName) const { return values.contains(QString::fromLatin1(longName)); }
    // The option's value (its last, for one that repeats); empty when absent.
    QString value(const char *longName) const;
    QStringList all(const char *longName) const;
};

// Nothing, with the reason in `error`, when the arguments break the
// conventions: an unknown option, a value missing or given to a flag, an
// option that may be given once given twice.
std::optional<ParsedOptions> parseOptions(const QStringList &arguments, std::span<const Option> options,
                                          QString *error);

// A command's options read and its --help answered: the options to go on
// with, or none with `exit` set (after the help printed, or a usage error
// said).
std::optional<ParsedOptions> commandOptions(const char *command, const QStringList &arguments,
                                            std::span<const Option> options, const char *usage, int &exit);

} // namespace cli
