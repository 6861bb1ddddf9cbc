#pragma once

#include "activity/activity_rows.h"
#include "activity/detection_limits.h"
#include "activity/profile_activity.h"
#include "state/dat_header.h"
#include "state/spectrum.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// The activity calculation: from a sample and a background spectrum, as
// read, to the activity concentrations of the four rows with their
// uncertainties and detection limits. Spectra in, result out: no window,
// no memory, no drawing. The window, the command-line tool, the monitoring
// station and the register all take their figures from here.

struct ActivityWindow {
    int Roi;
    std::int16_t LowCh, HighCh;
    std::int32_t Color;  // 0x00BBGGRR
};
// In channels of the compressed 1024-channel spectrum, inclusive.
inline constexpr std::array<ActivityWindow, 3> ActivityWindows{{
    {0, 686, 756, 0x008000},  // K-40
    {1, 272, 354, 0x808000},  // Cs-134 + Cs-137
    {2, 372, 420, 0xFF00FF},  // Cs-134
}};

// The fixed windows and the factors belong to 2048-channel spectra
// compressed to 1024; sample and background of any other length are refused.
inline constexpr int ActivityChannels = 2048;
inline constexpr int CompressedChannels = ActivityChannels / 2;

// A spectrum as read: its counts and the header that describes them
// (channels, real time).
struct SpectrumRead {
    const Spectrum& Counts;
    const SpectrumHeader& Header;
};

enum class ActivityRefusal {
    None,
    SampleChannels,      // the sample is not ActivityChannels long
    BackgroundChannels,  // nor the background
    BackgroundRealTime,  // the background has no positive real time to scale it by
    ProfileMass,         // a profile without a positive sample mass
    ProfileResponse,     // a profile whose response does not solve
    SampleDate,          // decay to a date without the sample's acquisition date
    DecayDate,           // decay to a date after the sample's measurement
    GainBeyondBound,     // the gain is off by more than stabilisation may correct
};

// Every step's result, so that a caller can keep or show what it needs.
struct ActivityWorkings {
    // The sample compressed and smoothed. Channels 0 to 9 keep the counts
    // as read: the compression hands only channels 10 and up back to the
    // spectrum it came from, as "DataComp" on a memory does.
    Spectrum Sample{};
    // The background prepared the same way, its first CompressedChannels
    // channels then scaled to the sample's real time.
    Spectrum Background{};
    // Sample less scaled background over the first CompressedChannels
    // channels; 0 beyond.
    Spectrum Net{};
    float BackgroundScale = 0;  // sample real time / background real time
    WindowSums Sums{};          // gross from Sample, net from Net, truncated
    std::int32_t AltFactors = 0;
    ActivityFactorSet Factors{};
    // Neither without a positive sample real time; no limits without both
    // real times.
    std::optional<ActivityTable> Table;
    std::optional<ActivityLimits> Limits;
    // With a profile: the table and the limits are the profile's, the
    // factors and the sums as without.
    std::optional<ProfileApplied> Profile;
};

struct ActivityOutcome {
    ActivityRefusal Refusal = ActivityRefusal::None;
    // Set unless refused. Three spectra: kept off the stack.
    std::unique_ptr<const ActivityWorkings> Workings;
};

// Compresses channel pairs of both spectra and smooths them, scales the
// background by the ratio of the real times and subtracts it, sums the
// three fixed windows (gross over the prepared sample, net over the net
// spectrum) and forms the table and its limits with the factor set
// `altFactors` chooses. Every step in single precision where the figures
// shown have always been formed so.
// How the background is scaled to the sample's time. The window's chain
// keeps whole counts per channel, truncated toward zero, as it always has;
// for a sample counted much shorter than its background that loses most of
// the background (a count of 20 scaled by 1/60 is 0). A look at a count
// still growing takes the window sums of the background scaled unrounded,
// so its result scatters about the true one.
// A monitoring station's intervals take the background in real numbers as
// well, and have the smoothing's rounding taken off the net counts: the
// three-point filter rounds each channel's quarter counts half up, which
// adds 1/8 of a count per channel on average to the sample and to the
// background alike. Scaled to a sample counted shorter than it, the
// background takes off only its scale's share of the sample's 1/8, and the
// rest, (1 - scale) / 8 per channel, would stand in every result: for a
// background ten intervals long, a fifth of a standard uncertainty in
// Cs-All, enough to raise an alarm at the limit in 8 % of intervals
// instead of 5 %.
enum class BackgroundScaling { WholeCounts, Unrounded, RealNumbers };
// The mean of what the smoothing's rounding adds to a channel, in counts.
inline constexpr double SmoothingRoundingBias = 0.125;

ActivityOutcome WorkOutActivity(SpectrumRead sample, SpectrumRead background, std::int32_t altFactors = 0,
                                BackgroundScaling scaling = BackgroundScaling::WholeCounts);
// The same with a calibration profile and the sample's mass in place of
// the built-in factors (profile_activity.h); the sums are the same.
ActivityOutcome WorkOutActivity(SpectrumRead sample, SpectrumRead background, const ProfileChoice& profile,
                                BackgroundScaling scaling = BackgroundScaling::WholeCounts);

// The decision thresholds and detection limits one interval of
// `intervalSeconds` would have against this background when the sample
// adds nothing to it: the background's window counts, prepared as the
// calculation prepares them, scaled in real numbers to the interval, with
// the built-in factors or the profile's. What a station compares its
// limits with before it counts: a limit below the detection limit of an
// interval cannot be decided by one. Nothing for a background the
// calculation refuses.
std::optional<ActivityLimits> IntervalLimits(SpectrumRead background, double intervalSeconds,
                                             const ProfileChoice* profile = nullptr);

// The acquisition date and time a header states, taken as UTC; invalid
// when it states none.
QDateTime AcquiredAt(const SpectrumHeader& header);

// The sample and net counts of one window, low .. high inclusive, each
// accumulated in single precision; channels outside the arrays add nothing.
struct WindowTotals {
    float Sample = 0;
    float Net = 0;
};
WindowTotals AccumulateWindow(const Spectrum& sample, const Spectrum& net, std::int64_t lowCh, std::int64_t highCh);

// The factor set "Re Calic" chooses from the "Cs-All" window as the plot
// measured it: the second (1) when the background makes up more than 35 %
// of its gross counts, else the first (0). An empty window keeps the first.
std::int32_t FactorSetFor(std::int32_t grossCounts, std::int32_t netCounts);
