/*
 * Parses command-line arguments against a table of option specs and holds the shared helpers that
 * report errors as exit codes. A command calls ParseCommand first, then checks values with
 * ReadNumber and paths with RefuseLongPaths and RefuseOutput. Each helper returns an exit code
 * only when the command must stop, and nullopt to let it go on.
 */
#include "cli/cli_arguments.h"

#include "files/regular_files.h"
#include "files/spectrum_files.h"

#include <ostream>

bool ParseArguments(const QStringList& arguments, const std::vector<OptionSpec>& options,
                    ParsedArguments& parsed, QString* error)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Help is noted and parsing goes on, so a later bad argument still fails. ParseCommand
        // reports that error before it would print the help.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            parsed.Help = true;
            continue;
        }
        // A lone "-" and anything not starting with '-' are positional.
        if (!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            parsed.Positional << a;
            continue;
        }
        const qsizetype equals = a.indexOf(QLatin1Char('='));
        // With '=', only the part before it is the name: "--mass=2" is looked up as "--mass".
        const QString name = equals < 0 ? a : a.left(equals);
        const OptionSpec* spec = nullptr;
        // When several specs share a name, the last one wins.
        for (const OptionSpec& o : options)
            if (name == QLatin1String(o.Name))
                spec = &o;
        if (!spec) {
            *error = QStringLiteral("unknown option \"%1\"").arg(a);
            return false;
        }
        // A repeated option is stored in Options as well, so this check lets it through, and
        // Options ends with its last value.
        if (parsed.Options.contains(name) && spec->Value != OptionValue::Repeated) {
            *error = QStringLiteral("%1 given twice").arg(name);
            return false;
        }
        QString value;
        switch (spec->Value) {
        case OptionValue::None:
            if (equals >= 0) {
                *error = QStringLiteral("%1 takes no value").arg(name);
                return false;
            }
            break;
        case OptionValue::OptionalAfterEquals:
            // "--simulate" and "--simulate=" both store an empty value.
            if (equals >= 0)
                value = a.mid(equals + 1);
            break;
        case OptionValue::Required:
        case OptionValue::Repeated:
            if (equals >= 0) {
                value = a.mid(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                *error = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
            // "--name=" gives an empty value, which is refused like a missing one.
            if (value.isEmpty()) {
                *error = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
            break;
        }
        parsed.Options.insert(name, value);
        if (spec->Value == OptionValue::Repeated)
            parsed.Repeats[name] << value;
    }
    return true;
}

std::optional<int> ParseCommand(const QStringList& arguments, const std::vector<OptionSpec>& options,
                                const char* usage, ParsedArguments& parsed, std::ostream& out, std::ostream& err)
{
    QString error;
    if (!ParseArguments(arguments, options, parsed, &error))
        return UsageError(err, error, usage);
    if (parsed.Help) {
        out << usage;
        return cli_exit::Ok;
    }
    return std::nullopt;
}

int UsageError(std::ostream& err, const QString& message, const char* usage)
{
    Failure(err, message);
    err << usage;
    return cli_exit::Usage;
}

std::optional<int> ReadNumber(const ParsedArguments& a, const char* option, double low, double high, const char* unit,
                              const char* usage, std::ostream& err, std::optional<double>& to)
{
    // An absent option leaves `to` untouched, so a default the caller set beforehand stays.
    if (!a.Has(QLatin1String(option)))
        return std::nullopt;
    bool ok = false;
    const double value = a.Value(QLatin1String(option)).toDouble(&ok);
    // The negated comparison also rejects NaN, which fails every comparison, and infinity fails
    // against a finite high.
    if (!ok || !(value >= low) || value > high)
        return UsageError(err, QStringLiteral("%1 must be a number of %2 from %3 to %4")
                                   .arg(QLatin1String(option), QLatin1String(unit))
                                   .arg(low)
                                   .arg(high),
                          usage);
    to = value;
    return std::nullopt;
}

int Failure(std::ostream& err, const QString& message)
{
    err << "tolvane-cli: " << message.toLocal8Bit().constData() << '\n';
    // Returning the exit code lets callers write return Failure(...).
    return cli_exit::Failed;
}

std::optional<int> RefuseLongPaths(std::ostream& err, const QStringList& paths)
{
    for (const QString& path : paths)
        if (path.size() > MaxPathLength)
            return Failure(err, QStringLiteral("%1: %2 (%3 characters; paths may have up to %4)")
                                    .arg(path, QLatin1String(PathTooLongMessage))
                                    .arg(path.size())
                                    .arg(MaxPathLength));
    return std::nullopt;
}

std::optional<int> RefuseOutput(std::ostream& err, const QString& path)
{
    // An empty path means that no output was asked for.
    if (path.isEmpty())
        return std::nullopt;
    if (const QString refusal = SaveTargetRefusal(path); !refusal.isEmpty())
        return Failure(err, QStringLiteral("%1: %2").arg(path, refusal));
    return std::nullopt;
}
