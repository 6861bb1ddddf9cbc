#include "activity/calibration.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <cmath>
#include <functional>
#include <memory>

namespace {

const QDateTime Measured(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

// A spectrum of 10 counts per channel over its 2048 channels, and `extra`
// more in each channel of one activity window (ROI numbering) and five
// compressed channels either side, so that the smoothing finds it flat
// inside the window; measured for an hour.
struct Synthetic {
    std::unique_ptr<Spectrum> Counts = std::make_unique<Spectrum>();
    SpectrumHeader Header;
    Synthetic(int roi = -1, std::int32_t extra = 0)
    {
        Counts->fill(0);
        std::fill_n(Counts->begin(), 2048, 10);
        if (roi >= 0)
            for (int c = 2 * (ActivityWindows[size_t(roi)].LowCh - 5);
                 c <= 2 * (ActivityWindows[size_t(roi)].HighCh + 5) + 1; ++c)
                (*Counts)[size_t(c)] += extra;
        Header.SetHeaderChannels(2048);
        Header.SetHeaderReal(36000);
        Header.SetHeaderLive(36000);
        Header.SetAcqDate(2026, 3, 1);
        Header.SetAcqTime(12, 0, 0);
    }
    SpectrumRead Read() const { return {*Counts, Header}; }
};

struct References {
    // Each nuclide's source shows in its own window only: Cs-134 in ROI 2,
    // Cs-137 in ROI 1, K-40 in ROI 0; 100 counts more per channel.
    Synthetic Cs134{2, 100}, Cs137{1, 100}, K40{0, 100};
    std::vector<CalibrationReference> List() const
    {
        return {{Cs134.Read(), "a.dat", "aa", ProfileNuclide::Cs134, 2000, Measured, 20},
                {Cs137.Read(), "b.dat", "bb", ProfileNuclide::Cs137, 5000, Measured, 50},
                {K40.Read(), "c.dat", "cc", ProfileNuclide::K40, 15000, Measured, 150}};
    }
};

}  // namespace

// Three references, each seen in its own window: a diagonal response. A
// window of w compressed channels holds 2 x 100 x w more counts in the
// hour, so Cs-137's own entry is 200 x 83 / 3600 s / 5000 Bq/Kg = 9.2222e-4
// cps per Bq/Kg. Its uncertainty: counting sqrt(220 x 83 + 20 x 83) / 16600
// = 0.850 % (the background counted as long as the reference), with the
// certificate's 1 %: 1.3126 %. A Cs-134 certificate of two years before
// the measurement (0.51116 of it left) gives the entry 1 / 0.51116 times
// that of one dated at the measurement.
TEST(Calibration, ResponseFromThreeReferences)
{
    const Synthetic background;
    const References refs;
    const CalibrationOutcome made = MakeCalibrationProfile("lab", 0.8, background.Read(), refs.List(), Measured);
    ASSERT_TRUE(made.Profile) << made.Refusals.join("; ").toStdString();
    const CalibrationProfile& p = *made.Profile;
    EXPECT_NEAR(p.Response[1][1], 200.0 * 83 / 3600 / 5000, 1e-9);
    EXPECT_NEAR(p.Response[2][0], 200.0 * 49 / 3600 / 2000, 1e-9);
    EXPECT_NEAR(p.Response[0][2], 200.0 * 71 / 3600 / 15000, 1e-9);
    EXPECT_NEAR(p.Response[0][0], 0, 1e-9);
    EXPECT_NEAR(p.ResponseUncertainty[1][1] / p.Response[1][1], 0.013126, 1e-5);
    ASSERT_EQ(p.References.size(), 3u);
    EXPECT_EQ(p.References[0].Sha256, "aa");
    EXPECT_DOUBLE_EQ(p.ReferenceMassKg, 0.8);

    std::vector<CalibrationReference> older = refs.List();
    older[0].CertificateDate = Measured.addDays(-730);
    const CalibrationOutcome decayed = MakeCalibrationProfile("lab", 0.8, background.Read(), older, Measured);
    ASSERT_TRUE(decayed.Profile);
    EXPECT_NEAR(decayed.Profile->Response[2][0] / p.Response[2][0], 1 / 0.51116, 1e-4);
    EXPECT_NEAR(decayed.Profile->References[0].ActivityAtMeasurement, 2000 * 0.51116, 0.01);
}

// Bad calibrations, each refused with its reason and no profile made.
TEST(Calibration, BadCalibrationsRefusedWithReasons)
{
    Synthetic background, weak(1, 1), undated(1, 100), short1024(1, 100);
    undated.Header.SetAcqDate(0, 0, 0);
    short1024.Header.SetHeaderChannels(1024);
    const References refs;
    // The Cs-137 reference measured otherwise (a reference holds its
    // spectrum by reference, so the list is made anew).
    auto with137 = [&](std::vector<CalibrationReference>& r, const Synthetic& spectrum) {
        std::vector<CalibrationReference> list{r[0], {spectrum.Read(), "b.dat", "bb", ProfileNuclide::Cs137, 5000,
                                                       Measured, 50},
                                               r[2]};
        r.clear();
        for (const CalibrationReference& x : list)
            r.push_back(x);
    };
    using Change = std::function<void(std::vector<CalibrationReference>&, QString&, double&)>;
    const struct {
        const char* name;
        Change change;
        const char* reason;
    } cases[] = {
        {"nuclide twice", [&](auto& r, auto&, auto&) { r.push_back(r[1]); }, "Cs-137: 2 references"},
        {"nuclide missing", [&](auto& r, auto&, auto&) { r.pop_back(); }, "K-40: no reference"},
        {"certificate after the measurement",
         [&](auto& r, auto&, auto&) { r[1].CertificateDate = Measured.addDays(1); }, "is after the measurement"},
        {"no activity", [&](auto& r, auto&, auto&) { r[1].CertificateActivity = 0; }, "activity must be above 0"},
        {"certificate too uncertain", [&](auto& r, auto&, auto&) { r[1].CertificateUncertainty = 2500; },
         "half its activity"},
        {"negative uncertainty", [&](auto& r, auto&, auto&) { r[1].CertificateUncertainty = -1; }, "0 or more"},
        {"too few counts", [&](auto& r, auto&, auto&) { with137(r, weak); }, "too few counts"},
        {"no acquisition date", [&](auto& r, auto&, auto&) { with137(r, undated); },
         "no acquisition date"},
        {"not 2048 channels", [&](auto& r, auto&, auto&) { with137(r, short1024); },
         "not a spectrum of 2048"},
        {"no mass", [&](auto&, auto&, double& mass) { mass = 0; }, "reference mass must be above 0"},
        {"no name", [&](auto&, QString& name, auto&) { name = " "; }, "needs a name"},
        {"nothing in Cs-137's window",
         [&](auto& r, auto&, auto&) { with137(r, background); }, "(Cs-137): too few counts"},
    };
    for (const auto& c : cases) {
        std::vector<CalibrationReference> list = refs.List();
        QString name = "lab";
        double mass = 1;
        c.change(list, name, mass);
        const CalibrationOutcome o = MakeCalibrationProfile(name, mass, background.Read(), list, Measured);
        EXPECT_FALSE(o.Profile) << c.name;
        const QString all = o.Refusals.join(" | ");
        EXPECT_TRUE(all.contains(QLatin1String(c.reason))) << c.name << ": " << all.toStdString();
    }
}
