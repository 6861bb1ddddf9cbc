#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// How the program was started: which analyser link to use, and where
// results are kept.
struct AppOptions {
    std::optional<QString> SimulateScene;  // --simulate[=SCENE], a scene schedule (state/scene_schedule.h)
    std::optional<QString> SerialPort;     // --port PATH
    std::optional<QString> Results;        // --results WHERE, as given (results/register_location reads it)
    // The simulated analyser's detector efficiency and sample mass (kg).
    double SimulateEfficiency = 1;         // --efficiency=E
    double SimulateMassKg = 1;             // --sample-mass=KG
    // Its gain: percent per hour, a daily cycle's amplitude, and off at start.
    double SimulateGainDrift = 0;          // --gain-drift=PERCENT_PER_HOUR
    double SimulateGainCycle = 0;          // --gain-cycle=AMPLITUDE_PERCENT
    double SimulateGainShift = 0;          // --gain-shift=PERCENT
};

// The text "--help" prints.
extern const char* const AppUsage;

// Parses the command line; on a bad option returns nothing and fills error.
std::optional<AppOptions> ParseAppOptions(const QStringList& arguments, QString* error);
