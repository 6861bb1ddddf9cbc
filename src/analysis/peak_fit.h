#pragma once

#include "state/spectrum.h"

#include <string>

// A single peak fitted as a Gaussian on a straight continuum, by weighted
// least squares (Levenberg-Marquardt) over the channels around it.
//
// Positions are in channels measured from the lower edge of channel 0:
// channel j spans [j, j + 1), so its middle is j + 0.5 and a position is
// proportional to the energy when the analyser's zero sits at channel 0.
// The model counts of a channel are the Gaussian's area inside the channel
// plus the continuum at its middle, so a narrow peak is not misplaced by
// half a channel.
//
// Weights are 1 / max(model, 1), taken again at each step, which keeps the
// fitted area unbiased at the few counts per channel of a short count (the
// counts themselves as weights would pull it down). The uncertainties are
// the square roots of the covariance's diagonal, widened by the square root
// of the reduced chi-square when that is above 1.

struct PeakFitRequest {
    double ExpectedCentroid = 0;  // where the peak is looked for
    double ExpectedFwhm = 0;      // its width at that place, channels
    double SearchHalfWidth = 0;   // how far from the expected place it may be
};

struct PeakFit {
    bool Found = false;
    std::string Problem;  // why not, when not found
    double Centroid = 0, CentroidU = 0;
    double Fwhm = 0, FwhmU = 0;
    double Area = 0, AreaU = 0;  // net counts of the peak
    double ReducedChiSquare = 0;
    int FirstChannel = 0, LastChannel = 0;  // the channels fitted
    int Iterations = 0;
};

PeakFit FitPeak(const Spectrum& counts, int channels, const PeakFitRequest& request);
