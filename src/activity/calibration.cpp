/*
 * Builds a calibration profile from one reference spectrum per nuclide, each measured against a
 * shared background, or else lists every reason it cannot. The name, the mass and the count of
 * references per nuclide are checked first. Each reference is then worked out with WorkOutActivity
 * and turned into net rates and variances, and these are divided by the certificate activity
 * decayed to the measurement to fill one column of the response. ResponseProblem judges the
 * finished matrix only when nothing was refused.
 */
#include "activity/calibration.h"

#include <cmath>

namespace {

// Labels indexed by ROI (0 K-40, 1 Cs-All, 2 Cs-134). They name a nuclide's own window when its
// counts are refused.
const char* const WindowNames[3] = {"K-40", "Cs-All", "Cs-134"};

QString NuclideName(ProfileNuclide n) { return QLatin1String(ProfileNuclideNames[size_t(n)]); }

}  // namespace

CalibrationOutcome MakeCalibrationProfile(const QString& name, double referenceMassKg, SpectrumRead background,
                                          const std::vector<CalibrationReference>& references,
                                          const QDateTime& madeAt)
{
    CalibrationOutcome out;
    CalibrationProfile p;
    p.Name = name;
    p.ReferenceMassKg = referenceMassKg;
    p.MadeAt = madeAt.toUTC();
    if (name.trimmed().isEmpty())
        out.Refusals << QStringLiteral("the profile needs a name");
    if (!(referenceMassKg > 0) || !std::isfinite(referenceMassKg))
        out.Refusals << QStringLiteral("the reference mass must be above 0 kg");

    // Counts references per nuclide index so that a missing or repeated nuclide is refused by
    // name. Every reference is still checked below, so all problems are reported together.
    std::array<int, 3> given{};
    for (const CalibrationReference& r : references)
        ++given[size_t(r.Nuclide)];
    for (size_t n = 0; n < 3; ++n) {
        if (given[n] == 0)
            out.Refusals << QStringLiteral("%1: no reference; each of Cs-134, Cs-137 and K-40 needs one")
                                .arg(NuclideName(ProfileNuclide(n)));
        else if (given[n] > 1)
            out.Refusals << QStringLiteral("%1: %2 references; one per nuclide")
                                .arg(NuclideName(ProfileNuclide(n)))
                                .arg(given[n]);
    }

    for (const CalibrationReference& r : references) {
        const QString who = QStringLiteral("%1 (%2)").arg(r.File, NuclideName(r.Nuclide));
        const QDateTime measured = AcquiredAt(r.Spectrum.Header);
        bool usable = true;
        // Records a reason and marks the reference unusable without stopping the checks, so one
        // reference can add several reasons.
        auto refuse = [&](const QString& why) {
            out.Refusals << QStringLiteral("%1: %2").arg(who, why);
            usable = false;
        };
        if (!(r.CertificateActivity > 0) || !std::isfinite(r.CertificateActivity))
            refuse(QStringLiteral("the certificate's activity must be above 0 Bq/Kg"));
        if (!(r.CertificateUncertainty >= 0) || !std::isfinite(r.CertificateUncertainty))
            refuse(QStringLiteral("the certificate's uncertainty must be 0 or more"));
        else if (r.CertificateUncertainty >= 0.5 * r.CertificateActivity)
            refuse(QStringLiteral("the certificate's uncertainty is half its activity or more"));
        if (!r.CertificateDate.isValid())
            refuse(QStringLiteral("no certificate date"));
        if (!measured.isValid())
            refuse(QStringLiteral("the spectrum states no acquisition date to decay the certificate to"));
        else if (r.CertificateDate.isValid() && r.CertificateDate > measured)
            refuse(QStringLiteral("the certificate's date %1 is after the measurement (%2)")
                       .arg(r.CertificateDate.toString(Qt::ISODate), measured.toString(Qt::ISODate)));
        const ActivityOutcome worked = WorkOutActivity(r.Spectrum, background);
        if (!worked.Workings) {
            refuse(worked.Refusal == ActivityRefusal::SampleChannels
                       ? QStringLiteral("not a spectrum of %1 channels").arg(ActivityChannels)
                       : QStringLiteral("the background cannot be subtracted (channels or real time)"));
            // Without window sums there is nothing to rate, so the counting check is skipped.
            continue;
        }
        // Real times are held in tenths of a second. tg is the reference's time and t0 the
        // background's, both in seconds.
        const double tg = r.Spectrum.Header.HeaderReal() * 0.1, t0 = background.Header.HeaderReal() * 0.1;
        if (!(tg > 0)) {
            refuse(QStringLiteral("no real time"));
            continue;
        }
        const WindowSums& sums = worked.Workings->Sums;
        std::array<double, 3> rate{}, variance{};
        // The variance has two parts: the gross counts' Poisson variance over tg squared, and the
        // background's. Gross less net is the background counts in the reference's time, so the
        // background rate's variance is bg/tg/t0. Example: net 10000, gross 12000, tg 1000 s and
        // t0 2000 s give a rate of 10 cps and a variance of 0.012 + 0.001 = 0.013.
        for (size_t w = 0; w < 3; ++w) {
            rate[w] = sums[w].NetSum / tg;
            const double gross = std::max(double(sums[w].GrossSum), 0.0);
            const double bg = std::max(double(sums[w].GrossSum) - double(sums[w].NetSum), 0.0);
            variance[w] = gross / (tg * tg) + bg / tg / t0;
        }
        const size_t own = size_t(OwnWindow[size_t(r.Nuclide)]);
        // A non-positive own-window rate counts as infinitely uncertain and is always refused. In
        // the example above, sqrt(0.013)/10 is about 1.1 %, within the limit.
        const double relative = rate[own] > 0 ? std::sqrt(variance[own]) / rate[own] : INFINITY;
        if (!(relative <= MaxReferenceCountingUncertainty))
            refuse(QStringLiteral("too few counts: the net count in the %1 window is uncertain by %2 %, more than "
                                  "the %3 % a calibration allows; count longer or use a stronger source")
                       .arg(QLatin1String(WindowNames[own]))
                       .arg(rate[own] > 0 ? QString::number(100 * relative, 'f', 1) : QStringLiteral("100+"))
                       .arg(100 * MaxReferenceCountingUncertainty, 0, 'f', 0));
        if (!usable)
            continue;

        // By this point the certificate is not after the measurement, so days is 0 or more and the
        // decay factor is at most 1.
        const double days = DaysBetween(r.CertificateDate, measured);
        const double decay = DecayFactor(r.Nuclide, days);
        const double activity = r.CertificateActivity * decay;
        const double certificateRelative = r.CertificateUncertainty / r.CertificateActivity;
        const size_t n = size_t(r.Nuclide);
        for (size_t w = 0; w < 3; ++w) {
            // Column n is this nuclide's response in every window, in cps per Bq/Kg. Its
            // uncertainty adds the counting term and the certificate's relative uncertainty,
            // scaled to the response, in quadrature.
            p.Response[w][n] = rate[w] / activity;
            p.ResponseUncertainty[w][n] =
                std::sqrt(variance[w] / (activity * activity) +
                          p.Response[w][n] * p.Response[w][n] * certificateRelative * certificateRelative);
        }
        p.References.push_back({r.Nuclide, r.File, r.Sha256, r.CertificateActivity, r.CertificateDate.toUTC(),
                                r.CertificateUncertainty, measured, activity});
    }
    // Any refusal returns without a profile, so ResponseProblem only ever sees all three columns
    // filled.
    if (!out.Refusals.isEmpty())
        return out;
    if (const QString problem = ResponseProblem(p); !problem.isEmpty()) {
        out.Refusals << problem;
        return out;
    }
    out.Profile = std::move(p);
    return out;
}
