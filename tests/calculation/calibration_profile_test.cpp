#include "activity/activity_calculation.h"
#include "activity/calibration_profile.h"
#include "activity/profile_activity.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <cmath>
#include <memory>

namespace {

// The built-in first factor set as a response: Cs-All's window counts
// Cs-134 and Cs-137 alike at 1/106.73, the Cs-134 window Cs-134 at
// 1/160.12, the K-40 window K-40 and Cs-134 at 1/1900.
CalibrationProfile BuiltInAsProfile(double referenceMassKg = 1.0)
{
    CalibrationProfile p;
    p.Name = QStringLiteral("built-in");
    p.ReferenceMassKg = referenceMassKg;
    p.Response = {{{1 / 1900.0, 0, 1 / 1900.0}, {1 / 106.73, 1 / 106.73, 0}, {1 / 160.12, 0, 0}}};
    p.MadeAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    return p;
}

WindowSums Sums(RoiSum k40, RoiSum csAll, RoiSum cs134) { return {k40, csAll, cs134}; }

}  // namespace

// With the built-in factors written as a profile the solve is the built-in
// table: Cs-134 = 160.12 r2, Cs-137 = 106.73 r1 - Cs-134, K-40 = 1900 r0 -
// Cs-134; the mass scales every row by reference / sample mass.
// Net rates 1, 10 and 2 per second over 3600 s (no background):
// Cs-134 320.24, Cs-All 1067.3, Cs-137 747.06, K-40 1579.76.
TEST(ProfileRows, BuiltInFactorsAsAResponseGiveTheBuiltInRows)
{
    const WindowSums sums = Sums({3600, 3600}, {36000, 36000}, {7200, 7200});
    const struct {
        const char* name;
        double referenceMass, mass, scale;
    } cases[] = {{"same mass", 1, 1, 1}, {"half the reference mass", 1, 0.5, 2}, {"heavier sample", 0.5, 2, 0.25}};
    for (const auto& c : cases) {
        const auto rows = ComputeProfileRows(sums, 36000, 36000, BuiltInAsProfile(c.referenceMass), c.mass);
        ASSERT_TRUE(rows) << c.name;
        const double expected[4] = {1067.3, 320.24, 747.06, 1579.76};
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(rows->Table[size_t(r)].Activity, expected[r] * c.scale, 1e-3 * expected[r] * c.scale)
                << c.name << " row " << ActivityRowNames[size_t(r)];
        // Without a background and a certain response the uncertainty of
        // Cs-134 is the counting one, sqrt(gross) / T x 160.12 = 3.7741.
        EXPECT_NEAR(rows->Table[1].Uncertainty, 3.7741 * c.scale, 1e-3) << c.name;
        // The built-in table agrees where it does not cut K-40 at zero.
        const auto builtIn = ComputeActivityTable(sums, 36000, 0);
        if (c.scale == 1) {
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(rows->Table[size_t(r)].Activity, (*builtIn)[size_t(r)].Activity, 0.01) << c.name << r;
        }
    }
}

// A response with cross-talk: the activities (100, 200, 1000) Bq/Kg of
// Cs-134, Cs-137, K-40 give, by hand, net rates K-40 window 0.1 + 0.5 =
// 0.6, Cs-All 1 + 4 + 0.2 = 5.2, Cs-134 window 0.8 + 0.02 = 0.82 per
// second; over 1000 s the solve must give them back, halved for 2 kg.
TEST(ProfileRows, SolveACrossTalkingResponse)
{
    CalibrationProfile p;
    p.ReferenceMassKg = 1;
    p.Response = {{{0.001, 0, 0.0005}, {0.01, 0.02, 0.0002}, {0.008, 0.0001, 0}}};
    const WindowSums sums = Sums({600, 600}, {5200, 5200}, {820, 820});
    const struct {
        double mass;
        double expected[4];
    } cases[] = {{1, {300, 100, 200, 1000}}, {2, {150, 50, 100, 500}}};
    for (const auto& c : cases) {
        const auto rows = ComputeProfileRows(sums, 10000, 10000, p, c.mass);
        ASSERT_TRUE(rows) << c.mass;
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(rows->Table[size_t(r)].Activity, c.expected[r], 1e-3)
                << "mass " << c.mass << " row " << ActivityRowNames[size_t(r)];
    }
}

// The response's uncertainty enters the combined uncertainty and the
// limits. Cs-134 row of the first case: counting 3.7741, a 1 % uncertain
// response 3.2024 Bq/Kg, together sqrt(3.7741^2 + 3.2024^2) = 4.9496.
// Limits of Cs-All from the worked case in docs/detection_limits.md
// (t_g 3600 s, t_0 7200 s, window 1: 1000 gross, 900 background; window 2:
// 400 gross, 100 background): y* = 1.7919, y# = 3.6641 with a certain
// response; a 5 % uncertain Cs-137 response leaves y* and divides y# by
// 1 - 1.645^2 x 0.05^2: 3.6890 Bq/Kg.
TEST(ProfileRows, ResponseUncertaintyEntersUncertaintyAndDetectionLimit)
{
    CalibrationProfile p = BuiltInAsProfile();
    p.ResponseUncertainty[2][0] = 0.01 * p.Response[2][0];
    const auto counted = ComputeProfileRows(Sums({3600, 3600}, {36000, 36000}, {7200, 7200}), 36000, 36000, p, 1);
    ASSERT_TRUE(counted);
    EXPECT_NEAR(counted->Table[1].Uncertainty, 4.9496, 2e-3);

    const WindowSums worked = Sums({0, 0}, {1000, 100}, {400, 300});
    const struct {
        const char* name;
        double relative;
        double threshold, limit;
    } cases[] = {{"certain response", 0, 1.7919, 3.6641}, {"5 % on Cs-137", 0.05, 1.7919, 3.6890}};
    for (const auto& c : cases) {
        CalibrationProfile q = BuiltInAsProfile();
        q.ResponseUncertainty[1][1] = c.relative * q.Response[1][1];
        const auto rows = ComputeProfileRows(worked, 36000, 72000, q, 1);
        ASSERT_TRUE(rows && rows->Limits) << c.name;
        EXPECT_NEAR((*rows->Limits)[0].DecisionThreshold, c.threshold, 1e-3) << c.name;
        EXPECT_NEAR((*rows->Limits)[0].DetectionLimit, c.limit, 1e-3) << c.name;
    }
}

// Half-lives from the DDEP table; a Cs-134 certificate two years (730 days)
// before the measurement: 730 / (2.0644 x 365.2422 = 754.006 days)
// = 0.968162 half-lives, 2^-0.968162 = 0.51116, so 5000 Bq/Kg then are
// 2555.78 Bq/Kg at the measurement. Cs-137 over the same time: 0.95494.
TEST(Decay, HandNumbers)
{
    const QDateTime certificate(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());
    const QDateTime measured(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    EXPECT_DOUBLE_EQ(DaysBetween(certificate, measured), 730);
    EXPECT_NEAR(5000 * DecayFactor(ProfileNuclide::Cs134, 730), 2555.78, 0.01);
    EXPECT_NEAR(DecayFactor(ProfileNuclide::Cs137, 730), 0.95494, 1e-5);
    // K-40: ln 2 x 730 / (1.2504e9 x 365.2422) = 1.1079e-9 of it gone.
    EXPECT_NEAR(1 - DecayFactor(ProfileNuclide::K40, 730), 1.1079e-9, 1e-13);
    // Back from the measurement to a sampling date two years before.
    const auto back = DecayCorrection(measured, certificate);
    EXPECT_NEAR(back[0], 1 / 0.51116, 1e-4);
    EXPECT_NEAR(back[1], 1 / 0.95494, 1e-5);
}

// The file: what is written reads back whole; a changed figure, a changed
// name or a hash removed is refused, and so is what is no profile.
TEST(ProfileFile, RoundTripAndChangedFilesRefused)
{
    CalibrationProfile p = BuiltInAsProfile(0.75);
    p.ResponseUncertainty = {{{1e-5, 0, 2e-6}, {1e-4, 1e-4, 0}, {5e-5, 0, 0}}};
    p.References.push_back({ProfileNuclide::Cs134, QStringLiteral("/data/ref134.dat"), QStringLiteral("ab12"), 2000,
                            QDateTime(QDate(2024, 3, 1), QTime(0, 0), QTimeZone::utc()), 40,
                            QDateTime(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc()), 1022.3});
    const QByteArray file = ProfileJson(p);
    const ProfileRead read = ParseProfileJson(file);
    ASSERT_TRUE(read.Profile) << read.Error.toStdString();
    EXPECT_EQ(*read.Profile, p);
    EXPECT_EQ(read.Sha256, ProfileSha256(p));
    // Layout alone is no change.
    EXPECT_TRUE(ParseProfileJson(QByteArray(file).replace("\n", "\n  ")).Profile);

    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } refused[] = {
        {"a figure changed", QByteArray(file).replace("0.75", "0.76"), "SHA-256"},
        {"the name changed", QByteArray(file).replace("built-in", "built-In"), "SHA-256"},
        {"the hash removed", QByteArray(file).replace("\"sha256\"", "\"sha-256\""), "SHA-256"},
        {"not JSON", QByteArray("{ nope"), "not a calibration profile"},
        {"another JSON", QByteArray("{\"format\": \"other\"}"), "not a calibration profile"},
    };
    for (const auto& c : refused) {
        ASSERT_NE(c.bytes, file) << c.name;
        const ProfileRead r = ParseProfileJson(c.bytes);
        EXPECT_FALSE(r.Profile) << c.name;
        EXPECT_TRUE(r.Error.contains(QLatin1String(c.reason))) << c.name << ": " << r.Error.toStdString();
    }
}

// Responses that cannot calibrate are told, each with its reason.
TEST(ProfileFile, ResponsesThatCannotSolve)
{
    const struct {
        const char* name;
        void (*change)(CalibrationProfile&);
        const char* reason;
    } cases[] = {
        {"no reference mass", [](CalibrationProfile& p) { p.ReferenceMassKg = 0; }, "reference mass"},
        {"K-40 silent in its window", [](CalibrationProfile& p) { p.Response[0][2] = 0; }, "K-40 gives no counts"},
        {"Cs-137 uncertain", [](CalibrationProfile& p) { p.ResponseUncertainty[1][1] = p.Response[1][1]; },
         "more than 50 %"},
        {"windows alike",
         [](CalibrationProfile& p) { p.Response[1] = {p.Response[2][0], 1e-9, 0}; p.Response[2][1] = 1e-9; },
         "cannot tell"},
    };
    EXPECT_TRUE(ResponseProblem(BuiltInAsProfile()).isEmpty());
    for (const auto& c : cases) {
        CalibrationProfile p = BuiltInAsProfile();
        c.change(p);
        const QString problem = ResponseProblem(p);
        EXPECT_TRUE(problem.contains(QLatin1String(c.reason))) << c.name << ": " << problem.toStdString();
    }
}

namespace {

struct Flat {
    std::unique_ptr<Spectrum> Counts = std::make_unique<Spectrum>();
    SpectrumHeader Header;
    explicit Flat(std::int32_t count)
    {
        Counts->fill(0);
        std::fill_n(Counts->begin(), 2048, count);
        Header.SetHeaderChannels(2048);
        Header.SetHeaderReal(36000);
        Header.SetHeaderLive(35900);
        Header.SetAcqDate(2026, 3, 1);
        Header.SetAcqTime(12, 0, 0);
    }
    SpectrumRead Read() const { return {*Counts, Header}; }
};

}  // namespace

// The whole calculation with a profile: the sums are those without, the
// rows the profile's; what it cannot do it refuses.
TEST(WorkOutActivityWithProfile, SameSumsProfileRowsAndRefusals)
{
    const Flat sample(20), background(10);
    const ActivityOutcome plain = WorkOutActivity(sample.Read(), background.Read());
    ProfileChoice choice{BuiltInAsProfile(), QStringLiteral("feed"), 0.5, std::nullopt};
    const ActivityOutcome profiled = WorkOutActivity(sample.Read(), background.Read(), choice);
    ASSERT_TRUE(plain.Workings && profiled.Workings);
    EXPECT_EQ(profiled.Workings->Sums, plain.Workings->Sums);
    ASSERT_TRUE(profiled.Workings->Profile);
    EXPECT_EQ(profiled.Workings->Profile->Sha256, QStringLiteral("feed"));
    EXPECT_NEAR(profiled.Workings->Table->at(0).Activity, 2 * plain.Workings->Table->at(0).Activity, 0.05);
    EXPECT_FALSE(plain.Workings->Profile);

    // Decayed back two years: Cs-134 x 1.95635, Cs-137 x 1.04718.
    choice.DecayTo = QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());
    const ActivityOutcome decayed = WorkOutActivity(sample.Read(), background.Read(), choice);
    ASSERT_TRUE(decayed.Workings);
    EXPECT_NEAR(decayed.Workings->Table->at(1).Activity / profiled.Workings->Table->at(1).Activity, 1.95635, 1e-4);
    EXPECT_NEAR(decayed.Workings->Table->at(2).Activity / profiled.Workings->Table->at(2).Activity, 1.04718, 1e-4);

    const struct {
        const char* name;
        double mass;
        std::optional<QDateTime> decayTo;
        bool dated;
        ActivityRefusal refusal;
    } cases[] = {
        {"no mass", 0, std::nullopt, true, ActivityRefusal::ProfileMass},
        {"negative mass", -1, std::nullopt, true, ActivityRefusal::ProfileMass},
        {"date after the measurement", 1, QDateTime(QDate(2026, 3, 2), QTime(0, 0), QTimeZone::utc()), true,
         ActivityRefusal::DecayDate},
        {"sample without a date", 1, QDateTime(QDate(2024, 3, 1), QTime(0, 0), QTimeZone::utc()), false,
         ActivityRefusal::SampleDate},
    };
    for (const auto& c : cases) {
        Flat s(20);
        if (!c.dated)
            s.Header.SetAcqDate(0, 0, 0);
        const ActivityOutcome o =
            WorkOutActivity(s.Read(), background.Read(), ProfileChoice{BuiltInAsProfile(), {}, c.mass, c.decayTo});
        EXPECT_EQ(o.Refusal, c.refusal) << c.name;
        EXPECT_FALSE(o.Workings) << c.name;
    }
}
