/*
 * Parses command-line arguments against a table of options. Long options use "--name value" or
 * "--name=value"; short ones can be grouped. Values are collected in a map from long name to the
 * list of values given, and the remaining arguments become operands. commandOptions wraps the
 * parser for a command: a parse error becomes a usage error status, and --help prints the usage
 * and yields no options, so the command returns the status it set.
 */
#include "cli/options.h"

#include "cli/exit_status.h"
#include "cli/terminal.h"

namespace cli {

QString ParsedOptions::value(const char *longName) const
{
    const auto at = values.find(QString::fromLatin1(longName));
    // The last value given wins; an absent option yields an empty string.
    return at == values.end() || at->second.isEmpty() ? QString() : at->second.last();
}

QStringList ParsedOptions::all(const char *longName) const
{
    const auto at = values.find(QString::fromLatin1(longName));
    return at == values.end() ? QStringList() : at->second;
}

namespace {

QString shown(const Option &option, bool asLong)
{
    return asLong || !option.shortName ? "--" + QString::fromLatin1(option.longName)
                                       : QStringLiteral("-") + QChar::fromLatin1(option.shortName);
}

} // namespace

std::optional<ParsedOptions> parseOptions(const QStringList &arguments, std::span<const Option> options, QString *error)
{
    ParsedOptions parsed;
    auto failWith = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    auto take = [&](const Option &option, bool asLong, const QString &value) -> bool {
        QStringList &values = parsed.values[QString::fromLatin1(option.longName)];
        // Keyed by the long name, so "-o a --output b" is the same option given twice and is
        // refused.
        if (!option.repeats && !values.isEmpty()) {
            if (error)
                *error = QStringLiteral("option '%1' may be given only once").arg(shown(option, asLong));
            return false;
        }
        values << value;
        return true;
    };
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // "-" alone is an operand (standard output). After "--" every argument is an operand, even
        // one that starts with "-".
        if (optionsEnded || argument == "-" || !argument.startsWith('-')) {
            parsed.operands << argument;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument.startsWith("--")) {
            const qsizetype equals = argument.indexOf('=');
            // For "--output=x", equals is 8, so mid(2, 6) gives "output" and the value is "x";
            // without '=', the rest of the word is the name.
            const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
            const Option *option = nullptr;
            for (const Option &o : options)
                if (name == QLatin1String(o.longName))
                    option = &o;
            if (!option)
                return failWith(QStringLiteral("unknown option '--%1'").arg(name));
            QString value;
            if (!option->valueName) {
                if (equals >= 0)
                    return failWith(QStringLiteral("option '--%1' takes no value").arg(name));
            } else if (equals >= 0) {
                value = argument.mid(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken as the value whatever it looks like, so "--output -"
                // gives "-".
                value = arguments[++i];
            } else {
                return failWith(QStringLiteral("option '--%1' needs a value (%2)").arg(name, option->valueName));
            }
            if (!take(*option, true, value))
                return std::nullopt;
            continue;
        }
        // Short options, several flags together, the last of them may take
        // its value from the rest of the word or from the next one.
        for (qsizetype at = 1; at < argument.size(); ++at) {
            const QChar letter = argument[at];
            const Option *option = nullptr;
            for (const Option &o : options)
                if (o.shortName && letter == QChar::fromLatin1(o.shortName))
                    option = &o;
            if (!option)
                return failWith(QStringLiteral("unknown option '-%1'").arg(letter));
            QString value;
            if (option->valueName) {
                if (at + 1 < argument.size())
                    value = argument.mid(at + 1);
                else if (i + 1 < arguments.size())
                    value = arguments[++i];
                else
                    return failWith(
                        QStringLiteral("option '-%1' needs a value (%2)").arg(letter).arg(option->valueName));
                if (!take(*option, false, value))
                    return std::nullopt;
                break;
            }
            if (!take(*option, false, value))
                return std::nullopt;
        }
    }
    return parsed;
}

std::optional<ParsedOptions> commandOptions(const char *command, const QStringList &arguments,
                                            std::span<const Option> options, const char *usage, int &exit)
{
    QString error;
    std::optional<ParsedOptions> parsed = parseOptions(arguments, options, &error);
    if (!parsed) {
        exit = usageError(QString::fromLatin1(command), error);
        return std::nullopt;
    }
    // --help is honoured only after a successful parse, so "--help --bogus" still reports the
    // unknown option.
    if (parsed->has("help")) {
        writeOutput(usage);
        exit = kExitOk;
        return std::nullopt;
    }
    return parsed;
}

} // namespace cli
