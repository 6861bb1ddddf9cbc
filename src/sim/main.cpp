/*
 * Command line of the simulator: --help and --version are looked for among all arguments before
 * parsing. A bad argument exits with 2, a terminal that cannot be opened with 1, and otherwise the
 * server runs until SIGINT or SIGTERM.
 */
#include "sim/analyser_server.h"
#include "sim/sim_options.h"
#include "state/program_version.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Set only while Run serves, so the handler does nothing before or after.
AnalyserServer* running = nullptr;

void Stop(int)
{
    if (running)
        running->RequestStop();
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& a : arguments) {
        if (a == "--help" || a == "-h") {
            std::fputs(SimUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::fputs(VersionLine("tolvane-sim").toUtf8().constData(), stdout);
            return 0;
        }
    }
    std::string error;
    const std::optional<SimOptions> options = ParseSimOptions(arguments, error);
    if (!options) {
        std::fprintf(stderr, "tolvane-sim: %s\n%s", error.c_str(), SimUsage);
        return 2;
    }

    AnalyserServer server(*options);
    std::string path;
    if (!server.Open(path))
        return 1;
    running = &server;
    struct sigaction action = {};
    action.sa_handler = Stop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // So a write to a closed terminal fails instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    server.Run(true);
    running = nullptr;
    return 0;
}
