#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <vector>

namespace cli_exit {
inline constexpr int Ok = 0;
inline constexpr int Failed = 1; // bad input or a failed device
inline constexpr int Usage = 2;
// A result that could be neither recorded in the register nor kept in the
// spool to be recorded later: it exists only in this program's output.
inline constexpr int NotKept = 3;
} // namespace cli_exit

// The options of one command: "--name VALUE", "--name=VALUE", flags,
// options whose value may only follow "=" ("--simulate[=SCENE]"), and
// options with a value that may be given several times ("--limit").
enum class OptionValue { None, Required, OptionalAfterEquals, Repeated };

struct OptionSpec {
    const char* Name;
    OptionValue Value;
    OptionSpec(const char* name, bool takesValue)
        : Name(name), Value(takesValue ? OptionValue::Required : OptionValue::None) {}
    OptionSpec(const char* name, OptionValue value) : Name(name), Value(value) {}
};

struct ParsedArguments {
    QStringList Positional;
    QMap<QString, QString> Options;      // the last value of each option
    QMap<QString, QStringList> Repeats;  // every value of a repeated option, in order
    bool Help = false;

    bool Has(const QString& name) const { return Options.contains(name); }
    QString Value(const QString& name) const { return Options.value(name); }
    QStringList Values(const QString& name) const { return Repeats.value(name); }
};

// False with a message for an unknown option, a missing value or an option
// given twice.
bool ParseArguments(const QStringList& arguments, const std::vector<OptionSpec>& options,
                    ParsedArguments& parsed, QString* error);

// Parses one command's arguments into `parsed`. Gives the exit code when the
// command ends here: after an argument error (told on `err` with the
// usage) or after --help (the usage on `out`).
std::optional<int> ParseCommand(const QStringList& arguments, const std::vector<OptionSpec>& options,
                                const char* usage, ParsedArguments& parsed, std::ostream& out, std::ostream& err);

// "tolvane-cli: MESSAGE" on `err`, then the command's usage; the usage exit
// code.
int UsageError(std::ostream& err, const QString& message, const char* usage);
// "tolvane-cli: MESSAGE" on `err`; the failure exit code.
int Failure(std::ostream& err, const QString& message);

// The number `option` gives, in `to` when it is given. One that is not a
// number from `low` to `high` is a usage error, "OPTION must be a number of
// UNIT from LOW to HIGH", whose exit code is returned.
std::optional<int> ReadNumber(const ParsedArguments& a, const char* option, double low, double high, const char* unit,
                              const char* usage, std::ostream& err, std::optional<double>& to);

// Every command takes paths of up to MaxPathLength characters, for reading
// and writing alike: the program's own limit, which the spectrum's name in
// the state keeps, so a path one command takes works in every other.
// Gives the failure exit code, told on `err`, for the first longer path.
std::optional<int> RefuseLongPaths(std::ostream& err, const QStringList& paths);

// An output path where something other than a regular file is (a FIFO, a
// device, a folder): told on `err` before any work is done, with the
// failure exit code. Nothing there, or a regular file, is fine.
std::optional<int> RefuseOutput(std::ostream& err, const QString& path);
