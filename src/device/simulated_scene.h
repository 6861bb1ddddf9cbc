#pragma once

#include "state/scene_schedule.h"

#include <string>
#include <vector>

// What the simulated analyser's detector sees: a scintillation detector in
// a shield, looking at the natural background and, in the sample scene, at
// a food sample contaminated with caesium and potassium.

// Activity concentrations of the sample, in Bq/Kg.
struct SampleActivities {
    double Cs134 = 50;
    double Cs137 = 100;
    double K40 = 300;
    bool operator==(const SampleActivities&) const = default;
};

// The detector and the container: the share of the events a detector of
// full efficiency would count (everything it sees, background included),
// and the sample's mass; the activities hold for a container filled to
// SimulatedFillKg, and a scene's sample counts in proportion to its mass.
inline constexpr double SimulatedFillKg = 1.0;
struct SimulatedSetUp {
    double Efficiency = 1;
    double MassKg = SimulatedFillKg;
    // The detector's gain, as a scintillator's moves with its temperature:
    // off by GainShiftPercent at switch-on, drifting by GainDriftPercentPerHour
    // and swinging with a daily cycle of GainCyclePercent amplitude, all on
    // the analyser's own clock since it was switched on.
    double GainShiftPercent = 0;
    double GainDriftPercentPerHour = 0;
    double GainCyclePercent = 0;
    bool operator==(const SimulatedSetUp&) const = default;
};

// The gain, relative to the one the built-in calibration belongs to, at
// `seconds` on the analyser's clock: a line of energy E lands where E x gain
// would at the nominal gain. Never below 0.5, so a long drift stays counted.
double SimulatedGain(const SimulatedSetUp& setUp, double seconds);
bool GainMoves(const SimulatedSetUp& setUp);

struct GammaLine {
    std::string Nuclide;
    double EnergyKeV = 0;
    // Events per second this line leaves in the detector, full-energy peak
    // and Compton continuum together.
    double Rate = 0;
};

namespace detector {
inline constexpr double FullRangeKeV = 2048;      // energy per channel = 2048 keV / channels
inline constexpr double ReferenceKeV = 661.7;
inline constexpr double ReferenceFwhm = 0.075;    // 7.5 % at 661.7 keV, growing with sqrt(E)
inline constexpr double DeadTimeSeconds = 1.8e-6; // per recorded event

double FwhmKeV(double energyKeV);
// Share of a line's events that deposit their full energy.
double PhotoFraction(double energyKeV);
}  // namespace detector

class SceneModel {
public:
    explicit SceneModel(SimulatedScene scene, SampleActivities activities = {}, SimulatedSetUp setUp = {});

    const std::vector<GammaLine>& Lines() const { return lines_; }
    // Expected count rate of every channel, counts per second, at `channels`
    // channels over the full energy range, before dead-time losses.
    std::vector<double> ChannelRates(int channels) const;

private:
    std::vector<GammaLine> lines_;
    double efficiency_ = 1;
};

// Expected counts per second of one line of unit rate in every channel.
std::vector<double> LineResponse(double energyKeV, int channels);
