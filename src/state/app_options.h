#pragma once

#include "state/link_watch.h"

#include <QString>
#include <QStringList>
#include <optional>

// The share of one core the window's readings may take, in percent, when
// --cpu-share does not say.
inline constexpr double DefaultCpuSharePercent = 5;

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
    // The USB bridge's latency timer every open sets.
    int LatencyTimerMs = DefaultLatencyTimerMs;  // --latency-timer MS
    // Readings follow one another at the timer's pace (ten a second), or as
    // fast as the link gives them when it is slower, only while the
    // program takes at most this share of one core; beyond it they wait.
    double CpuSharePercent = DefaultCpuSharePercent;  // --cpu-share PERCENT
};

// Reads the value of --latency-timer: a whole number of milliseconds from
// 1 to 255; nothing, and `error` says why, otherwise.
std::optional<int> ParseLatencyTimer(const QString& text, QString* error);

// The text "--help" prints.
extern const char* const AppUsage;

// Parses the command line; on a bad option returns nothing and fills error.
std::optional<AppOptions> ParseAppOptions(const QStringList& arguments, QString* error);
