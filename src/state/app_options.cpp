#include "state/app_options.h"

const char* const AppUsage =
    "Usage: tolvane [--simulate[=sample|background] | --port PATH] [--results WHERE]\n"
    "  --simulate[=SCENE]  use the built-in simulated analyser (scene: sample, the default, or background)\n"
    "  --port PATH         use the analyser on exactly this tty, e.g. /dev/ttyUSB0 or the\n"
    "                      terminal tolvane-sim serves\n"
    "  --results WHERE     where every activity result is kept: none, postgresql://host/dbname,\n"
    "                      sqlite:///path or a file path; without it TOLVANE_RESULTS, else\n"
    "                      ~/.local/share/tolvane/results.sqlite\n"
    "  --help              show this text\n"
    "Without an option the program looks for analysers on USB, through the kernel's serial\n"
    "driver (/dev/ttyUSB*) and, when the build has it, through libftdi1.\n";

std::optional<AppOptions> ParseAppOptions(const QStringList& arguments, QString* error)
{
    AppOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--simulate")) {
            options.SimulateScene = QStringLiteral("sample");
        } else if (a.startsWith(QLatin1String("--simulate="))) {
            const QString scene = a.mid(int(qstrlen("--simulate=")));
            if (scene != QLatin1String("sample") && scene != QLatin1String("background")) {
                *error = QStringLiteral("unknown scene \"%1\": use sample or background").arg(scene);
                return std::nullopt;
            }
            options.SimulateScene = scene;
        } else if (a == QLatin1String("--port")) {
            if (i + 1 == arguments.size()) {
                *error = QStringLiteral("--port needs the path of a serial device");
                return std::nullopt;
            }
            options.SerialPort = arguments[++i];
        } else if (a.startsWith(QLatin1String("--port="))) {
            options.SerialPort = a.mid(int(qstrlen("--port=")));
        } else if (a == QLatin1String("--results")) {
            if (i + 1 == arguments.size()) {
                *error = QStringLiteral("--results needs none, postgresql://host/dbname or a file");
                return std::nullopt;
            }
            options.Results = arguments[++i];
        } else if (a.startsWith(QLatin1String("--results="))) {
            options.Results = a.mid(int(qstrlen("--results=")));
        } else {
            *error = QStringLiteral("unknown option \"%1\"").arg(a);
            return std::nullopt;
        }
    }
    if (options.SimulateScene && options.SerialPort) {
        *error = QStringLiteral("--simulate and --port exclude each other");
        return std::nullopt;
    }
    return options;
}
