/*
 * Two-point energy calibration: the tab's texts are parsed to float and turned into a gain and
 * offset, and these are stored with the unit only when every check passes; the helpers fill and
 * check the tab's channel fields and read back the stored unit.
 */
#include "analysis/energy_calibration.h"

#include "state/acquisition_state.h"

#include <cmath>
#include <cstring>

namespace {

const QString LowChError = QStringLiteral("Error ! Energy Calib LowCh");
const QString HighChError = QStringLiteral("Error ! Energy Calib HighCh");
const QString LowEngError = QStringLiteral("Error ! Energy Calib LowEng");
const QString HighEngError = QStringLiteral("Error ! Energy Calib HighEng");
const QString SameChError = QStringLiteral("Error ! Energy Calib Same Ch");

}  // namespace

std::optional<float> ParseCalibrationNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const float rounded = float(value);
    // A value such as 1e39 parses as a double but overflows single precision and is refused.
    if (!std::isfinite(rounded))
        return std::nullopt;
    return rounded;
}

bool ExecCalibration(AcquisitionState& s, const CalibrationInput& in)
{
    const std::pair<const QString*, const QString*> fields[] = {
        {&in.LowCh, &LowChError}, {&in.HiCh, &HighChError}, {&in.LoEng, &LowEngError}, {&in.HiEng, &HighEngError}};
    float values[4] = {};
    for (int i = 0; i < 4; ++i) {
        const std::optional<float> v = ParseCalibrationNumber(*fields[i].first);
        if (!v) {
            s.Readouts.Edit1 = *fields[i].second;
            return false;
        }
        values[i] = *v;
    }
    const auto [c1, c2, e1, e2] = values;

    // Computed in extended precision from the 32-bit values, then rounded;
    // the offset is anchored at the high point with the rounded gain.
    const long double channelSpan = (long double)c2 - c1;
    const float gain = channelSpan != 0 ? float(((long double)e2 - e1) / channelSpan) : 0.0f;
    // Channels 100 and 600 at 122 and 662 give a gain of 1.08 and an offset of about 662 - 1.08 x
    // 600 = 14, so the high channel maps back to its energy up to float rounding.
    const float offset = float((long double)e2 - (long double)gain * c2);
    // Two equal channels give no line; nor do values so far apart that the
    // line leaves single precision. The calibration in force stays.
    if (channelSpan == 0 || !std::isfinite(gain) || !std::isfinite(offset)) {
        s.Readouts.Edit1 = SameChError;
        return false;
    }

    s.CalibUnit.fill('\0');
    // One byte is left for the terminating NUL that fill put in place; longer units are cut.
    const QByteArray unit = in.Unit.toLatin1().left(int(s.CalibUnit.size()) - 1);
    std::memcpy(s.CalibUnit.data(), unit.constData(), size_t(unit.size()));
    s.CalibLowCh = c1;
    s.CalibHighCh = c2;
    s.CalibLowEnergy = e1;
    s.CalibHighEnergy = e2;
    s.CalibGain = gain;
    s.CalibOffset = offset;
    s.CalibValid = 1;
    return true;
}

QString CalibrationPickText(const AcquisitionState& s)
{
    // trunc(x + 0.5) rounds a positive centroid half up: 511.4 gives 511, so a cursor on 511 shows
    // 511.40 padded to eight characters.
    const double rounded = std::trunc(double(s.SnapPeakCentroid + 0.5f));
    if (rounded == double(s.CursorChannel))
        return QString::asprintf("%8.2f", double(s.SnapPeakCentroid));
    return QString::number(s.CursorChannel);
}

void CheckLowChannelText(AcquisitionState& s, const QString& text)
{
    if (!ParseCalibrationNumber(text))
        s.Readouts.Edit1 = QStringLiteral("Error ! EngCalib LowCh");
}

void CheckHighChannelText(AcquisitionState& s, const QString& text)
{
    if (!ParseCalibrationNumber(text))
        s.Readouts.Edit1 = QStringLiteral("Error ! EngCalib HiCh");
}

QString CalibUnitText(const AcquisitionState& s)
{
    // strnlen stops at the array's end, so a unit filling the whole array without a NUL is read no
    // further than it.
    return QString::fromLatin1(s.CalibUnit.data(), qsizetype(strnlen(s.CalibUnit.data(), s.CalibUnit.size())));
}
