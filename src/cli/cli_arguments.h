#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <initializer_list>

// The options of one command: "--name VALUE", "--name=VALUE", flags, and
// options whose value may only follow "=" ("--simulate[=SCENE]").
enum class OptionValue { None, Required, OptionalAfterEquals };

struct OptionSpec {
    const char* Name;
    OptionValue Value;
    OptionSpec(const char* name, bool takesValue)
        : Name(name), Value(takesValue ? OptionValue::Required : OptionValue::None) {}
    OptionSpec(const char* name, OptionValue value) : Name(name), Value(value) {}
};

struct ParsedArguments {
    QStringList Positional;
    QMap<QString, QString> Options;
    bool Help = false;

    bool Has(const QString& name) const { return Options.contains(name); }
    QString Value(const QString& name) const { return Options.value(name); }
};

// False with a message for an unknown option, a missing value or an option
// given twice.
bool ParseArguments(const QStringList& arguments, std::initializer_list<OptionSpec> options,
                    ParsedArguments& parsed, QString* error);
