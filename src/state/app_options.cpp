/*
 * Turns the program's arguments into an AppOptions and holds the text "--help" prints.
 * ParseAppOptions walks the arguments once, trying the recognised forms in a fixed order and
 * ending at the first unknown or bad one. TakeText and TakeValue share one three-way answer: true
 * when the option was taken, false when its value is missing (error already set), and nothing when
 * the argument is some other option, so the else-if chain goes on. When such an option takes its
 * value from the next argument, they advance the caller's index past it. After the loop, two
 * cross-checks reject option combinations that do not belong together; every failure fills *error
 * and returns nothing.
 */
#include "state/app_options.h"

#include "state/scene_schedule.h"

const char* const AppUsage =
    "Usage: tolvane [--simulate[=sample|background] | --port PATH] [--results WHERE]\n"
    "               [--latency-timer MS] [--cpu-share PERCENT]\n"
    "  --simulate[=SCENE]  use the built-in simulated analyser (scene: sample, the default, or background;\n"
    "                      \"background,sample@60\" changes to the sample 60 s after the start)\n"
    "  --efficiency=E      with --simulate: the detector counts E times what the one the\n"
    "                      built-in factors belong to counts (default 1)\n"
    "  --sample-mass=KG    with --simulate: the sample's mass (its activities hold for 1 kg)\n"
    "  --gain-drift=P      with --simulate: the detector's gain drifts by P percent per hour\n"
    "  --gain-cycle=A      with --simulate: and swings with a daily cycle of A percent\n"
    "  --gain-shift=P      with --simulate: the gain is off by P percent at switch-on\n"
    "  --port PATH         use the analyser on exactly this tty, e.g. /dev/ttyUSB0 or the\n"
    "                      terminal tolvane-sim serves\n"
    "  --results WHERE     where every activity result is kept: none, postgresql://host/dbname,\n"
    "                      sqlite:///path or a file path; without it TOLVANE_RESULTS, else\n"
    "                      ~/.local/share/tolvane/results.sqlite\n"
    "  --latency-timer MS  the USB bridge's latency timer, 1 to 255 ms (default 6): how long\n"
    "                      it holds the last part of each reply. Lower is a faster link\n"
    "                      at more wake-ups (README, \"Real hardware\"). Set through\n"
    "                      libftdi, or through sysfs for /dev/ttyUSB*, which needs the\n"
    "                      udev rule; when it cannot be set the status field says\n"
    "                      \"Error ! MCA latency timer not set\" and stderr why\n"
    "  --cpu-share PERCENT the share of one core the live readings may take (default 5):\n"
    "                      within it a new reading starts every 100 ms, or as soon as the\n"
    "                      last is shown when the link is slower; beyond it they wait\n"
    "  --help              show this text\n"
    "  --version           show the program's version\n"
    "Without an option the program looks for analysers on USB, through the kernel's serial\n"
    "driver (/dev/ttyUSB*) and, when the build has it, through libftdi1.\n";

namespace {

// The options that take a value, as "--name VALUE" or "--name=VALUE".
struct ValueOption {
    const char* Name;
    const char* Needs;  // what the value is, for the message when it is missing
    // A pointer to member lets the one loop in TakeValue fill whichever optional field the matched
    // row names, so a new valued option needs only a row in ValueOptions.
    std::optional<QString> AppOptions::*Field;
};
constexpr ValueOption ValueOptions[] = {
    {"--port", "the path of a serial device", &AppOptions::SerialPort},
    {"--results", "none, postgresql://host/dbname or a file", &AppOptions::Results},
};

// Takes the value of the option at arguments[i] into `options`: true when
// taken, false after a message when it is missing, nothing when the
// argument is no such option.
std::optional<bool> TakeValue(const QStringList& arguments, int& i, AppOptions& options, QString* error)
{
    const QString& a = arguments[i];
    for (const ValueOption& o : ValueOptions) {
        const QString name = QLatin1String(o.Name);
        // The "=" form is matched by prefix, so "--port=/dev/ttyUSB0" yields "/dev/ttyUSB0", while
        // "--portal" matches neither this nor the exact test below.
        if (a.startsWith(name + QLatin1Char('='))) {
            options.*o.Field = a.mid(name.size() + 1);
            return true;
        }
        if (a != name)
            continue;
        // The bare name as the last argument has no value to take.
        if (i + 1 == arguments.size()) {
            *error = QStringLiteral("%1 needs %2").arg(name, QLatin1String(o.Needs));
            return false;
        }
        // The pre-increment consumes the value, so the caller's loop resumes after it.
        options.*o.Field = arguments[++i];
        return true;
    }
    // Nothing here lets ParseAppOptions report the argument as an unknown option.
    return std::nullopt;
}

// The simulated detector's gain, in percent.
struct GainOption {
    const char* Name;
    double Low, High;
    double AppOptions::*Field;
};
// Limits are in percent and inclusive at both ends, as the comparison in ParseAppOptions uses
// them.
constexpr GainOption GainOptions[] = {
    {"--gain-drift=", -10, 10, &AppOptions::SimulateGainDrift},
    {"--gain-cycle=", 0, 20, &AppOptions::SimulateGainCycle},
    {"--gain-shift=", -20, 20, &AppOptions::SimulateGainShift},
};
// The names carry the "=", so only the "--gain-drift=P" form is recognised; "--gain-drift 3"
// reaches the unknown-option message.
const GainOption* GainOptionOf(const QString& a)
{
    for (const GainOption& g : GainOptions)
        if (a.startsWith(QLatin1String(g.Name)))
            return &g;
    return nullptr;
}

// Takes "--name VALUE" or "--name=VALUE" at arguments[i] as text: true when
// taken, false after a message when the value is missing, nothing when the
// argument is another.
std::optional<bool> TakeText(const QStringList& arguments, int& i, const char* name, QString& value, QString* error)
{
    const QString& a = arguments[i];
    const QString option = QLatin1String(name);
    if (a.startsWith(option + QLatin1Char('='))) {
        value = a.mid(option.size() + 1);
        return true;
    }
    if (a != option)
        return std::nullopt;
    // Both callers pass numeric options, hence the fixed wording of this message.
    if (i + 1 == arguments.size()) {
        *error = QStringLiteral("%1 needs a number").arg(option);
        return false;
    }
    value = arguments[++i];
    return true;
}

}  // namespace

std::optional<int> ParseLatencyTimer(const QString& text, QString* error)
{
    bool number = false;
    const int ms = text.toInt(&number);
    // toInt fails on a fraction such as "6.5", which therefore gets the same range message as "0"
    // or "300".
    if (!number || ms < MinLatencyTimerMs || ms > MaxLatencyTimerMs) {
        *error = QStringLiteral("--latency-timer needs a whole number of milliseconds from %1 to %2")
                     .arg(MinLatencyTimerMs)
                     .arg(MaxLatencyTimerMs);
        return std::nullopt;
    }
    return ms;
}

std::optional<AppOptions> ParseAppOptions(const QStringList& arguments, QString* error)
{
    AppOptions options;
    // Index 0 is the program's own name. A repeated option overwrites the earlier value, as each
    // branch assigns without checking.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--simulate")) {
            options.SimulateScene = QStringLiteral("sample");
        } else if (a.startsWith(QLatin1String("--simulate="))) {
            // The scene is validated by ParseSceneSchedule but stored as the text given, e.g.
            // "background,sample@60".
            const QString scene = a.mid(int(qstrlen("--simulate=")));
            std::string why;
            if (!ParseSceneSchedule(scene.toStdString(), &why)) {
                *error = QStringLiteral("--simulate=%1: %2").arg(scene, QString::fromStdString(why));
                return std::nullopt;
            }
            options.SimulateScene = scene;
        } else if (a.startsWith(QLatin1String("--efficiency=")) || a.startsWith(QLatin1String("--sample-mass="))) {
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            bool number = false;
            const double value = a.mid(eq + 1).toDouble(&number);
            // Writing !(value > 0) also rejects NaN, which a plain value <= 0 would let through;
            // "--efficiency=0" and "--sample-mass=1001" fail, "--efficiency=2.5" passes.
            if (!number || !(value > 0) || value > 1000) {
                *error = QStringLiteral("%1 needs a number above 0 and at most 1000").arg(a.left(eq));
                return std::nullopt;
            }
            (a.startsWith(QLatin1String("--efficiency=")) ? options.SimulateEfficiency : options.SimulateMassKg) = value;
        } else if (const GainOption* g = GainOptionOf(a)) {
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            bool number = false;
            const double value = a.mid(eq + 1).toDouble(&number);
            if (!number || value < g->Low || value > g->High) {
                *error = QStringLiteral("%1 needs a number from %2 to %3").arg(a.left(eq)).arg(g->Low).arg(g->High);
                return std::nullopt;
            }
            options.*g->Field = value;
        } else if (QString text; const std::optional<bool> taken = TakeText(arguments, i, "--latency-timer", text, error)) {
            if (!*taken)
                return std::nullopt;
            const std::optional<int> ms = ParseLatencyTimer(text, error);
            if (!ms)
                return std::nullopt;
            options.LatencyTimerMs = *ms;
        } else if (QString share; const std::optional<bool> taken = TakeText(arguments, i, "--cpu-share", share, error)) {
            if (!*taken)
                return std::nullopt;
            bool number = false;
            const double percent = share.toDouble(&number);
            // The negated comparison rejects NaN as well as shares below 0.1 %.
            if (!number || !(percent >= 0.1) || percent > 100) {
                *error = QStringLiteral("--cpu-share needs a percentage of one core from 0.1 to 100");
                return std::nullopt;
            }
            options.CpuSharePercent = percent;
        } else if (const std::optional<bool> taken = TakeValue(arguments, i, options, error)) {
            if (!*taken)
                return std::nullopt;
        } else {
            *error = QStringLiteral("unknown option \"%1\"").arg(a);
            return std::nullopt;
        }
    }
    // Simulator options are detected by differing from their defaults, so "--efficiency=1" without
    // --simulate is not reported.
    if (!options.SimulateScene && (options.SimulateEfficiency != 1 || options.SimulateMassKg != 1 ||
                                   options.SimulateGainDrift != 0 || options.SimulateGainCycle != 0 ||
                                   options.SimulateGainShift != 0)) {
        *error = QStringLiteral("--efficiency, --sample-mass and the --gain options go with --simulate");
        return std::nullopt;
    }
    // Checked after the loop, so the order in which --simulate and --port were given does not
    // matter.
    if (options.SimulateScene && options.SerialPort) {
        *error = QStringLiteral("--simulate and --port exclude each other");
        return std::nullopt;
    }
    return options;
}
