/*
 * Judges each spectrum's gain shift from a fixed factor, a given shift or a fit of the K-40 peak.
 * When a shift is applied, the counts are re-binned, and the activity is worked out from the
 * re-binned sample and background. WorkOutStabilised checks both spectra before any re-binning and
 * refuses when either shift is beyond the bound, unless forced. The text helpers describe a check,
 * and GainFactorsText and ReadGainFactors write and read back the two factors used.
 */
#include "activity/gain_stabilisation.h"

#include "analysis/gain_rebinning.h"

#include <QString>
#include <cmath>

GainCheck CheckGain(const Spectrum& counts, int channels, double realSeconds, const GainStabilisation& settings,
                    const std::optional<GainShift>& given, const std::optional<double>& decided)
{
    GainCheck check;
    // The K-40 peak is always watched, so its fit can be reported even when a decided factor or a
    // given shift takes precedence.
    check.K40 = WatchPeak(counts, channels, realSeconds, "K-40", K40KeV, settings.K40Reference);
    if (decided && *decided > 0) {
        // A shift of 1/f - 1 makes 1/(1 + shift) equal f: a factor of 0.98 gives a shift of about
        // 0.0204. This path returns before the bound is judged.
        check.Used = GainShift{1 / *decided - 1, 0};
        check.Found = true;
        check.Factor = *decided;
        check.Applied = *decided != 1;
        return check;
    }
    if (given)
        check.Used = given;
    else if (check.K40.Fit.Found)
        check.Used = GainShift{check.K40.Shift, check.K40.ShiftU};
    check.Found = check.Used.has_value();
    if (!check.Found)
        return check;
    const double shift = check.Used->Shift;
    check.BeyondBound = std::abs(shift) > settings.Bound;
    // A shift given has been judged already (a running estimate keeps its
    // own threshold): it is applied as it is.
    if (given ? shift != 0 : std::abs(shift) > settings.Fraction) {
        check.Factor = 1 / (1 + shift);
        check.Applied = true;
    }
    return check;
}

std::unique_ptr<Spectrum> ApplyGainCheck(const Spectrum& counts, int channels, const GainCheck& check)
{
    // Returns a new spectrum either way; when no shift is applied it holds the counts unchanged.
    return std::make_unique<Spectrum>(check.Applied ? RebinToGain(counts, channels, check.Factor) : counts);
}

StabilisedOutcome WorkOutStabilised(SpectrumRead sample, SpectrumRead background, const GainStabilisation& settings,
                                    const ProfileChoice* profile, BackgroundScaling scaling,
                                    const std::optional<GainShift>& sampleShift)
{
    StabilisedOutcome result;
    const auto seconds = [](const SpectrumHeader& h) { return h.HeaderReal() / 10.0; };
    result.Gain.Sample =
        CheckGain(sample.Counts, sample.Header.HeaderChannels(), seconds(sample.Header), settings, sampleShift,
                  settings.SampleFactor);
    // The background never takes a given shift, only its decided factor or its own K-40 fit.
    result.Gain.Background = CheckGain(background.Counts, background.Header.HeaderChannels(),
                                       seconds(background.Header), settings, std::nullopt, settings.BackgroundFactor);
    if (!settings.Force && (result.Gain.Sample.BeyondBound || result.Gain.Background.BeyondBound)) {
        result.Outcome.Refusal = ActivityRefusal::GainBeyondBound;
        return result;
    }
    const std::unique_ptr<Spectrum> s = ApplyGainCheck(sample.Counts, sample.Header.HeaderChannels(), result.Gain.Sample);
    const std::unique_ptr<Spectrum> b =
        ApplyGainCheck(background.Counts, background.Header.HeaderChannels(), result.Gain.Background);
    // The re-binned counts keep the headers as read, so channels and times are unchanged.
    const SpectrumRead held{*s, sample.Header}, heldBackground{*b, background.Header};
    result.Outcome = profile ? WorkOutActivity(held, heldBackground, *profile, scaling)
                             : WorkOutActivity(held, heldBackground, 0, scaling);
    return result;
}

std::string PeakText(const WatchedPeak& p)
{
    if (!p.Fit.Found)
        return p.Nuclide + ": no peak (" + p.Fit.Problem + ")";
    return QString::asprintf("%s %.1f +/- %.1f ch (%+.2f %% +/- %.2f %%), FWHM %.1f +/- %.1f ch, net %.4g +/- %.2g /s",
                             p.Nuclide.c_str(), p.Fit.Centroid, p.Fit.CentroidU, 100 * p.Shift, 100 * p.ShiftU,
                             p.Fit.Fwhm, p.Fit.FwhmU, p.Rate, p.RateU)
        .toStdString();
}

std::string GainText(const GainCheck& c)
{
    if (!c.Found)
        return "gain not judged: " + (c.K40.Fit.Problem.empty() ? std::string("no K-40 peak") : c.K40.Fit.Problem);
    QString t = QString::asprintf("gain %+.2f %% +/- %.2f %%", 100 * c.Used->Shift, 100 * c.Used->ShiftU);
    if (c.Applied)
        t += QString::asprintf(", re-binned by %.5f", c.Factor);
    else
        t += QStringLiteral(", left as read");
    if (c.BeyondBound)
        t += QStringLiteral(", beyond the bound");
    return t.toStdString();
}

std::string GainFactorsText(const GainStabilised& gain)
{
    // %.17g writes enough digits for ReadGainFactors to recover each double exactly.
    return QString::asprintf("gain factors: sample %.17g background %.17g", gain.Sample.Factor, gain.Background.Factor)
        .toStdString();
}

std::optional<std::pair<double, double>> ReadGainFactors(const std::string& text)
{
    const QString t = QString::fromStdString(text);
    const QString key = QStringLiteral("gain factors: sample ");
    const qsizetype at = t.indexOf(key);
    if (at < 0)
        return std::nullopt;
    // The key may sit anywhere in the text. What follows is split on single spaces and must run:
    // sample factor, "background", background factor.
    const QStringList words = t.mid(at + key.size()).split(QLatin1Char(' '));
    if (words.size() < 3 || words[1] != QLatin1String("background"))
        return std::nullopt;
    bool a = false, b = false;
    QString second = words[2];
    // Trailing non-digits, such as a newline or a full stop after the background factor, are
    // dropped before parsing.
    while (!second.isEmpty() && !second.back().isDigit())
        second.chop(1);
    const double sample = words[0].toDouble(&a), background = second.toDouble(&b);
    // A zero, negative or unparsed factor gives nothing.
    if (!a || !b || !(sample > 0) || !(background > 0))
        return std::nullopt;
    return std::pair{sample, background};
}
