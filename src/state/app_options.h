#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// How the program was started: which analyser link to use.
struct AppOptions {
    std::optional<QString> SimulateScene;  // --simulate[=sample|background]
    std::optional<QString> SerialPort;     // --port PATH
};

// The text "--help" prints.
extern const char* const AppUsage;

// Parses the command line; on a bad option returns nothing and fills error.
std::optional<AppOptions> ParseAppOptions(const QStringList& arguments, QString* error);
