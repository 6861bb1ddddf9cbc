#include "activity/activity_calculation.h"
#include "activity/calibration.h"
#include "support/simulated_measurement.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <cmath>
#include <memory>

// A whole calibration without a source: the simulated analyser with a
// detector that counts 70 % of what the built-in factors' detector counts,
// reference scenes of stated activity, and the sample scene (Cs-134 50,
// Cs-137 100, K-40 300 Bq/Kg).

namespace {

const QDateTime Measured(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

// A spectrum counted by the simulated analyser, dated on the day of the
// measurement.
Measurement MeasureOnTheDay(const SceneChange& scene, std::uint64_t seed, SimulatedSetUp setUp, int seconds)
{
    Measurement m = Measure(scene, seed, setUp, seconds);
    m.Header.SetAcqDate(Measured.date().year(), Measured.date().month(), Measured.date().day());
    m.Header.SetAcqTime(12, 0, 0);
    return m;
}

SceneChange Reference(double cs134, double cs137, double k40)
{
    return SceneChange{0, SimulatedScene::Sample, std::array<double, 3>{cs134, cs137, k40}};
}

// The stated activities of the references, as certified a year before the
// measurement: the certificate states what has decayed to the scene's
// activity by the time of the measurement, to 1 %.
CalibrationReference Certified(const Measurement& m, ProfileNuclide n, double atMeasurement)
{
    const QDateTime certified = Measured.addDays(-365);
    const double activity = atMeasurement / DecayFactor(n, DaysBetween(certified, Measured));
    return {m.Read(), QStringLiteral("ref.dat"), QStringLiteral("00"), n, activity, certified, 0.01 * activity};
}

constexpr SimulatedSetUp Detector07{0.7, 1.0};
constexpr std::array<double, 3> Stated{50, 100, 300};  // Cs-134, Cs-137, K-40

}  // namespace

// The built-in factors belong to the detector of efficiency 1: with one of
// 0.7 they read the sample's Cs-137 about 30 % low (and every row alike).
TEST(CalibrationScenes, BuiltInFactorsReadALessEfficientDetectorLow)
{
    for (const double efficiency : {1.0, 0.7}) {
        const SimulatedSetUp setUp{efficiency, 1.0};
        const Measurement background = MeasureOnTheDay({0, SimulatedScene::Background, {}}, 1, setUp, 36000);
        const Measurement sample = MeasureOnTheDay({0, SimulatedScene::Sample, {}}, 2, setUp, 36000);
        const ActivityOutcome o = WorkOutActivity(sample.Read(), background.Read());
        ASSERT_TRUE(o.Workings && o.Workings->Table) << efficiency;
        const double cs137 = o.Workings->Table->at(2).Activity;
        // Ten hours each: Cs-137 to about 2 % (two standard uncertainties).
        EXPECT_NEAR(cs137 / Stated[1], efficiency, 0.04) << "efficiency " << efficiency << ": Cs-137 " << cs137;
    }
}

// A profile calibrated from the three reference scenes reads the sample's
// stated activities within two combined standard uncertainties. Each run
// is a calibration (an hour of background and of each reference) and the
// sample measured for an hour at the reference mass and at half of it. The
// times are equal on purpose: a background scaled by another ratio keeps
// whole counts per channel, which leaves about a quarter of a count per
// channel in every net sum (docs/monitoring.md) and would show here as a
// bias of the weak sample's K-40 of about 0.4 u.
// With the uncertainty sized right, a row is within 2 u in 95.4 % of the
// runs: over 60 runs 57 +/- 1.6, so at least 54 is asked; of the first
// 20, 19 are expected (and 18 happens one time in four). The deviations in
// u tell a wrong figure apart: a bias of the solve or the mass moves their
// mean off 0 (over 60 runs 0 +/- 0.13), an uncertainty that leaves
// something out or counts it twice moves their root mean square off 1
// (1 +/- 0.09).
TEST(CalibrationScenes, ProfileFromReferenceScenesReadsTheSample)
{
    constexpr int Runs = 60, FirstRuns = 20;
    constexpr std::array<double, 2> Masses{1.0, 0.5};
    struct Tally {
        int Within = 0, WithinFirst = 0;
        double Worst = 0, Sum = 0, Squares = 0;
    };
    std::array<std::array<Tally, 3>, 2> tally{};
    for (int run = 0; run < Runs; ++run) {
        const std::uint64_t seed = 1000 + 10 * std::uint64_t(run);
        const Measurement background = MeasureOnTheDay({0, SimulatedScene::Background, {}}, seed, Detector07, 3600);
        const Measurement ref134 = MeasureOnTheDay(Reference(2000, 0, 0), seed + 1, Detector07, 3600);
        const Measurement ref137 = MeasureOnTheDay(Reference(0, 5000, 0), seed + 2, Detector07, 3600);
        const Measurement refK40 = MeasureOnTheDay(Reference(0, 0, 15000), seed + 3, Detector07, 3600);
        const CalibrationOutcome made = MakeCalibrationProfile(
            QStringLiteral("efficiency 0.7"), 1.0, background.Read(),
            {Certified(ref134, ProfileNuclide::Cs134, 2000), Certified(ref137, ProfileNuclide::Cs137, 5000),
             Certified(refK40, ProfileNuclide::K40, 15000)},
            Measured);
        ASSERT_TRUE(made.Profile) << "run " << run << ": " << made.Refusals.join(QStringLiteral("; ")).toStdString();

        for (size_t m = 0; m < Masses.size(); ++m) {
            const Measurement sample =
                MeasureOnTheDay({0, SimulatedScene::Sample, {}}, seed + 4 + m, SimulatedSetUp{0.7, Masses[m]}, 3600);
            const ActivityOutcome o = WorkOutActivity(sample.Read(), background.Read(),
                                                      ProfileChoice{*made.Profile, {}, Masses[m], std::nullopt});
            ASSERT_TRUE(o.Workings && o.Workings->Table) << "run " << run << " mass " << Masses[m];
            // Rows 1, 2, 3: Cs-134, Cs-137, K-40.
            for (size_t n = 0; n < 3; ++n) {
                const ActivityRow& row = o.Workings->Table->at(n + 1);
                const double z = (row.Activity - Stated[n]) / row.Uncertainty;
                Tally& t = tally[m][n];
                t.Worst = std::max(t.Worst, std::abs(z));
                t.Within += std::abs(z) <= 2 ? 1 : 0;
                t.WithinFirst += std::abs(z) <= 2 && run < FirstRuns ? 1 : 0;
                t.Sum += z;
                t.Squares += z * z;
            }
        }
    }
    for (size_t m = 0; m < Masses.size(); ++m)
        for (size_t n = 0; n < 3; ++n) {
            const Tally& t = tally[m][n];
            const double mean = t.Sum / Runs, rms = std::sqrt(t.Squares / Runs);
            const std::string name =
                QStringLiteral("mass %1 kg, %2").arg(Masses[m]).arg(QLatin1String(ProfileNuclideNames[n])).toStdString();
            std::printf("%s: %d of %d within 2 u (%d of the first %d), mean %+.2f u, rms %.2f u, worst %.2f u\n",
                        name.c_str(), t.Within, Runs, t.WithinFirst, FirstRuns, mean, rms, t.Worst);
            EXPECT_GE(t.Within, 54) << name;
            EXPECT_GE(t.WithinFirst, 19) << name;
            EXPECT_LT(std::abs(mean), 0.4) << name;
            EXPECT_GT(rms, 0.75) << name;
            EXPECT_LT(rms, 1.25) << name;
        }
}
