/*
 * Turns the simulator's command line into SimOptions. First each value-taking option is joined
 * with the argument after it, then every argument is read as name or name=value, against a table
 * of bounded numbers and a few special cases. The first bad or unknown argument ends parsing with
 * a message in error and no options, and later arguments are never looked at. A value given twice
 * keeps the later one.
 */
#include "sim/sim_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

// Printed both for --help and after an argument error.
const char* const SimUsage =
    "Usage: tolvane-sim [options]\n"
    "Serves the simulated analyser on a pseudo-terminal and prints its path.\n"
    "Drive it with: tolvane --port PATH\n"
    "\n"
    "  --link PATH           keep a symlink at PATH pointing to the current terminal\n"
    "  --scene=sample|background   what the detector sees (default sample);\n"
    "                        \"background,sample@600,background@1200\" changes\n"
    "                        scene at those seconds of the analyser's own clock;\n"
    "                        a reference source: ref-cs134=BQKG, ref-cs137=BQKG,\n"
    "                        ref-k40=BQKG or ref-mixed=CS134/CS137/K40;\n"
    "                        a Cs-137 check source: check-cs137\n"
    "  --efficiency=E        the detector counts E times what the one the built-in\n"
    "                        factors belong to counts (default 1)\n"
    "  --sample-mass=KG      the sample's mass; its activities hold for 1 kg (default 1)\n"
    "  --gain-drift=P        the detector's gain drifts by P percent per hour\n"
    "  --gain-cycle=A        and swings with a daily cycle of A percent amplitude\n"
    "  --gain-shift=P        the gain is off by P percent at switch-on\n"
    "  --speed=F             the analyser's clock runs F times faster (default 1)\n"
    "  --seed=N              seed of the counting statistics\n"
    "  --fault=KIND          no-reply, refusal, short-reply or slow-reply\n"
    "  --fault-at=S          the fault starts S seconds after the start (default 0)\n"
    "  --fault-for=S         and lasts S seconds (default: to the end)\n"
    "  --slow-ms=MS          delay of a slow reply (default 1500)\n"
    "  --hang-up-at=S        close the terminal S seconds after the start\n"
    "  --hang-up-for=S       open a new one S seconds later (default 1)\n"
    "  --link-model          pass replies as a full-speed FTDI bridge does: 62-byte\n"
    "                        packets, the last partial one held by the latency timer\n"
    "  --byte-rate=B         bytes per second from the analyser (default 300000;\n"
    "                        this and --latency imply --link-model)\n"
    "  --latency=MS          the bridge's latency timer (default 6; the kernel\n"
    "                        driver keeps 16 when it cannot be set)\n"
    "  --help                this text\n"
    "  --version             the program's version\n";

namespace {

// True only if the whole text is one finite number: trailing characters, a leading '+', inf and
// nan are all refused, so "5s" fails rather than reading as 5.
bool Number(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

}  // namespace

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& given, std::string& error)
{
    // "--link PATH" is taken as "--link=PATH", and so for every option
    // that has a value.
    static const char* const withValue[] = {"--link", "--scene", "--speed", "--seed", "--fault", "--fault-at",
                                            "--efficiency", "--sample-mass", "--gain-drift", "--gain-cycle", "--gain-shift", "--fault-for", "--slow-ms", "--hang-up-at", "--hang-up-for",
                                            "--byte-rate", "--latency"};
    std::vector<std::string> arguments;
    // Only an exact name match joins, so "--speed=2" never takes the next argument. A joined
    // option swallows the next argument even when it looks like an option, so "--link --speed=2"
    // sets the link path to "--speed=2". As the last argument the option stays bare and later
    // fails for want of a value.
    for (std::size_t i = 0; i < given.size(); ++i) {
        const bool takesNext = i + 1 < given.size() && std::find(std::begin(withValue), std::end(withValue),
                                                                 given[i]) != std::end(withValue);
        arguments.push_back(takesNext ? given[i] + "=" + given[i + 1] : given[i]);
        i += takesNext ? 1 : 0;
    }
    SimOptions o;
    for (const std::string& a : arguments) {
        // Everything before the first '=' is the name, so a value may itself contain '='.
        const std::size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
        const bool hasValue = eq != std::string::npos;
        double number = 0;
        // Sets error and refuses when the value is missing, is not one whole finite number, or
        // lies outside [low, high], both bounds included.
        const auto needNumber = [&](double low, double high) {
            if (!hasValue || !Number(value, number) || number < low || number > high) {
                error = "bad value for " + name + ": \"" + value + "\"";
                return false;
            }
            return true;
        };
        // Options that are plain numbers within their limits.
        const struct {
            const char* name;
            double low, high;
            double* to;
        } plain[] = {{"--speed", 0.001, 1e6, &o.SpeedUp},       {"--fault-at", 0, 1e9, &o.FaultAt},
                     {"--fault-for", 0, 1e9, &o.FaultFor},      {"--slow-ms", 0, 1e7, &o.SlowReplyMs},
                     {"--hang-up-at", 0, 1e9, &o.HangUpAt},     {"--hang-up-for", 0, 1e9, &o.HangUpFor},
                     {"--efficiency", 1e-6, 1000, &o.SetUp.Efficiency}, {"--sample-mass", 1e-6, 1000, &o.SetUp.MassKg},
                     {"--gain-drift", -10, 10, &o.SetUp.GainDriftPercentPerHour},
                     {"--gain-cycle", 0, 20, &o.SetUp.GainCyclePercent},
                     {"--gain-shift", -20, 20, &o.SetUp.GainShiftPercent}};
        const auto numeric =
            std::find_if(std::begin(plain), std::end(plain), [&](const auto& p) { return name == p.name; });

        if (numeric != std::end(plain)) {
            if (!needNumber(numeric->low, numeric->high))
                return std::nullopt;
            *numeric->to = number;
        } else if (name == "--link" && hasValue && !value.empty()) {
            // Reached only with a non-empty value; "--link=" falls through to the unknown-option
            // error.
            o.LinkPath = value;
        } else if (name == "--scene") {
            // The whole value, commas included, goes to ParseSceneSchedule, and its reason is
            // passed on in error.
            std::string why;
            const std::optional<SceneSchedule> schedule = ParseSceneSchedule(value, &why);
            if (!schedule) {
                error = "bad value for --scene: " + why;
                return std::nullopt;
            }
            o.Scene = *schedule;
        } else if (name == "--seed") {
            if (!needNumber(0, 1e15))
                return std::nullopt;
            // 1e15 stays below 2^53, so whole seeds up to it convert exactly; a fractional seed
            // such as 2.7 is truncated to 2.
            o.Seed = std::uint64_t(number);
        } else if (name == "--fault") {
            // Only these four names are accepted; anything else, a bare --fault included, is
            // refused.
            if (value == "no-reply")
                o.Fault = SimulatedFault::NoReply;
            else if (value == "refusal")
                o.Fault = SimulatedFault::Refusal;
            else if (value == "short-reply")
                o.Fault = SimulatedFault::ShortReply;
            else if (value == "slow-reply")
                o.Fault = SimulatedFault::SlowReply;
            else {
                error = "unknown fault \"" + value + "\"";
                return std::nullopt;
            }
        } else if (name == "--link-model" && !hasValue) {
            // A bare --link-model only creates the default model, so it never undoes a --byte-rate
            // or --latency given before it; "--link-model=x" is an unknown option.
            if (!o.Link)
                o.Link = LinkModel{};
        } else if (name == "--byte-rate") {
            if (!needNumber(100, 1e9))
                return std::nullopt;
            // --byte-rate and --latency create the model too, keeping the default for the other
            // setting, in either order.
            if (!o.Link)
                o.Link = LinkModel{};
            o.Link->ByteRate = number;
        } else if (name == "--latency") {
            if (!needNumber(0, 255))
                return std::nullopt;
            if (!o.Link)
                o.Link = LinkModel{};
            // Milliseconds become microseconds, rounded: --latency=2.5 gives 2500 µs, and 0 is
            // allowed.
            o.Link->Latency = std::chrono::microseconds(std::llround(number * 1000));
        } else {
            // The whole argument, value included, is quoted in the message.
            error = "unknown option \"" + a + "\"";
            return std::nullopt;
        }
    }
    return o;
}
