#pragma once

#include "activity/activity_calculation.h"
#include "analysis/peak_watch.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

// Holding a spectrum on the gain its calibration belongs to. The K-40 line
// at 1460.8 keV is in every spectrum; where its centroid is found off the
// reference place by more than a set share, the spectrum is re-binned to
// the reference gain (counts split in proportion, totals kept) before the
// fixed windows are summed. A drift beyond a bound is not corrected
// silently: the calculation is refused unless forced.

struct GainStabilisation {
    double Fraction = 0.005;  // re-binned when off by more than this share
    double Bound = 0.05;      // beyond this share refused, unless Force
    bool Force = false;
    double K40Reference = 0;  // K-40's place at the spectrum's channels; 0: the built-in
    // Factors decided before (a recorded result worked out again): applied
    // as they are, whatever the fit finds now.
    std::optional<double> SampleFactor, BackgroundFactor;
};

// A shift of the gain as measured: centroid / reference - 1, with its
// standard uncertainty.
struct GainShift {
    double Shift = 0, ShiftU = 0;
};

// What was found and done for one spectrum.
struct GainCheck {
    WatchedPeak K40;
    std::optional<GainShift> Used;  // the shift judged: the fit's, or the one given
    bool Found = false;             // a shift to judge was there
    double Factor = 1;              // the re-binning's factor, new gain / old; 1 when left as read
    bool Applied = false;
    bool BeyondBound = false;
};

// Judges `counts` by its own K-40 fit, re-binned when off by more than the
// fraction; or by `given` (a running estimate over earlier spectra, which
// has applied its own threshold), re-binned unless it is 0. A spectrum
// without a K-40 peak to judge stays as read.
GainCheck CheckGain(const Spectrum& counts, int channels, double realSeconds, const GainStabilisation& settings,
                    const std::optional<GainShift>& given = std::nullopt,
                    const std::optional<double>& decided = std::nullopt);
// The spectrum at the reference gain by the check (a copy when not applied).
std::unique_ptr<Spectrum> ApplyGainCheck(const Spectrum& counts, int channels, const GainCheck& check);

struct GainStabilised {
    GainCheck Sample, Background;
};

// The activity calculation of activity_calculation.h on the sample and the
// background each held on the reference gain. Refused (GainBeyondBound)
// when either is off by more than the bound and not forced. `sampleShift`
// judges the sample in place of its own fit.
struct StabilisedOutcome {
    ActivityOutcome Outcome;
    GainStabilised Gain;
};
StabilisedOutcome WorkOutStabilised(SpectrumRead sample, SpectrumRead background, const GainStabilisation& settings,
                                    const ProfileChoice* profile = nullptr,
                                    BackgroundScaling scaling = BackgroundScaling::WholeCounts,
                                    const std::optional<GainShift>& sampleShift = std::nullopt);

// "K-40 1460.9 +/- 0.8 ch (+0.01 % +/- 0.05 %), FWHM 74.1 +/- 2.0 ch,
// net 0.512 +/- 0.020 /s", or why no peak was found.
std::string PeakText(const WatchedPeak& peak);
// "gain +3.02 % +/- 0.06 %, re-binned by 0.97068" and its kin.
std::string GainText(const GainCheck& check);
// "gain factors: sample 0.97068... background 1": the factors applied to
// the last digit, so that the result can be worked out again; and back.
std::string GainFactorsText(const GainStabilised& gain);
std::optional<std::pair<double, double>> ReadGainFactors(const std::string& text);
