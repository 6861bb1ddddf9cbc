#include "activity/activity_chain.h"

#include "activity/profile_file.h"

#include "activity/activity_table.h"
#include "activity/gain_stabilisation.h"
#include "activity/spectrum_operations.h"
#include "analysis/peak_watch.h"
#include "display/spectrum_memories.h"
#include "files/header_takeover.h"

#include <algorithm>

namespace {

bool SameOrigin(const SpectrumOrigin& a, const SpectrumOrigin& b)
{
    return a.Path == b.Path && a.Sha256 == b.Sha256;
}

// The spectrum to start from: the one kept as read when the memory still
// holds what the last calculation left, from the same file; else the
// memory as it is (a new file, a new run, a memory changed by hand).
const Spectrum& StartFrom(const ActivityStartRecord& start, const Spectrum& memory, const SpectrumOrigin& origin)
{
    if (start.Kept && SameOrigin(start.Origin, origin) && start.Left == memory)
        return start.AsRead;
    return memory;
}

void Remember(ActivityStartRecord& start, const Spectrum& from, const Spectrum& left, const SpectrumOrigin& origin)
{
    if (&from != &start.AsRead)
        start.AsRead = from;
    start.Left = left;
    start.Origin = origin;
    start.Kept = true;
}

void ShowNetSpectrum(AcquisitionState& state)
{
    state.ShownName = state.Mem1Name;
    state.Mem3Header.SetHeaderChannels(CompressedChannels);
    state.ShownHeader = state.Mem3Header;
    state.ChannelCount = CompressedChannels;
    std::copy_n(state.Mem3Spectrum.begin(), CompressedChannels, state.McaSpectrum.begin());
    // The ROI limits follow from the fixed windows installed next.
    TakeOverTimesAndCalibration(state.ShownHeader, state);
}

void InstallWindows(AcquisitionState& state)
{
    for (const ActivityWindow& w : ActivityWindows) {
        state.ShownHeader.SetRoiLow(w.Roi, w.LowCh);
        state.ShownHeader.SetRoiHigh(w.Roi, w.HighCh);
        RoiRecord& roi = state.RoiTable[size_t(w.Roi)];
        roi.Defined = 1;
        roi.On = 1;
        roi.Color = w.Color;
    }
    for (int r = 0; r < RoiCount; ++r) {
        state.RoiTable[size_t(r)].LowCh = state.ShownHeader.RoiLow(r);
        state.RoiTable[size_t(r)].HighCh = state.ShownHeader.RoiHigh(r);
    }
}

// What the window keeps of a result. Each memory is shown in the order the
// chain has always prepared them, background first, so the times,
// calibration and ROIs taken over from their headers are those of before.
void Keep(AcquisitionState& state, const ActivityWorkings& w)
{
    state.Mem1Spectrum = w.Sample;
    state.Mem2Spectrum = w.Background;
    std::copy_n(w.Net.begin(), CompressedChannels, state.Mem3Spectrum.begin());
    ShowMemory(state, SpectrumSource::Mem2);
    ShowMemory(state, SpectrumSource::Mem1);
    state.ShownHeader.SetHeaderChannels(CompressedChannels);
    state.ChannelCount = CompressedChannels;
    state.Mem3Header = state.ShownHeader;
    ShowMemory(state, SpectrumSource::Mem3);
    ShowNetSpectrum(state);
    InstallWindows(state);
    std::copy(w.Sums.begin(), w.Sums.end(), state.RoiSums.begin());
}

}  // namespace

const char* ActivityRefusalMessage(ActivityRefusal refusal)
{
    switch (refusal) {
    case ActivityRefusal::SampleChannels: return SampleNot2048Message;
    case ActivityRefusal::BackgroundChannels: return BackgroundNot2048Message;
    case ActivityRefusal::ProfileMass: return "Error ! the sample's mass must be above 0 kg";
    case ActivityRefusal::ProfileResponse: return "Error ! the profile's response does not solve";
    case ActivityRefusal::SampleDate: return "Error ! the sample states no acquisition date to decay from";
    case ActivityRefusal::DecayDate: return "Error ! the reference date is after the sample's measurement";
    case ActivityRefusal::GainBeyondBound: return "Error ! the gain is off by more than the bound";
    default: return BackgroundRealTimeMessage;
    }
}

bool CalculateActivity(AcquisitionState& state, const BackgroundLoader& loadBackground)
{
    // Refused before the background is asked for.
    if (state.Mem1Header.HeaderChannels() != ActivityChannels) {
        state.Readouts.Edit1 = QString::fromLatin1(SampleNot2048Message);
        return false;
    }
    state.AltFactors = 0;
    state.ShownName = state.Mem1Name;
    ShowMemory(state, SpectrumSource::Mem2);
    if (!loadBackground(state))
        return false;

    const Spectrum& sample = StartFrom(state.SampleStart, state.Mem1Spectrum, state.Mem1Origin);
    const Spectrum& background = StartFrom(state.BackgroundStart, state.Mem2Spectrum, state.Mem2Origin);
    const ActivityOutcome outcome =
        WorkOutActivity({sample, state.Mem1Header}, {background, state.Mem2Header}, state.AltFactors);
    // A refusal leaves both memories as they were, so a retry starts from them.
    if (!outcome.Workings) {
        state.Readouts.Edit1 = QString::fromLatin1(ActivityRefusalMessage(outcome.Refusal));
        return false;
    }
    const ActivityWorkings& w = *outcome.Workings;
    Remember(state.SampleStart, sample, w.Sample, state.Mem1Origin);
    Remember(state.BackgroundStart, background, w.Background, state.Mem2Origin);
    Keep(state, w);
    // A profile chosen under "Profiles..." holds from this calculation on,
    // and the status field names it beside the table.
    state.Profile = state.ChosenProfile;
    if (state.Profile)
        state.Readouts.Edit1 = ProfileStatusText(*state.Profile);
    // The chain sums fixed windows: a gain gone off moves the peaks across
    // their edges. The sample's K-40 peak tells; where it is off by more
    // than stabilisation would correct, the field says so beside what it
    // shows. The figures stay as worked out.
    if (const QString gain = GainStatusText(sample, state.Mem1Header); !gain.isEmpty())
        state.Readouts.Edit1 = state.Profile ? state.Readouts.Edit1 + QStringLiteral("  ") + gain : gain;
    return true;
}

QString GainStatusText(const Spectrum& sample, const SpectrumHeader& header)
{
    const WatchedPeak k40 =
        WatchPeak(sample, header.HeaderChannels(), header.HeaderReal() / 10.0, "K-40", K40KeV);
    if (!k40.Fit.Found || !(std::abs(k40.Shift) > GainStabilisation{}.Fraction))
        return {};
    return QStringLiteral("K-40 at ch %1, %2 % from %3")
        .arg(k40.Fit.Centroid, 0, 'f', 1)
        .arg(QString::asprintf("%+.1f", 100 * k40.Shift))
        .arg(k40.ExpectedCentroid, 0, 'f', 1);
}

std::optional<ActivityLimits> ActivityLimitsOf(const AcquisitionState& s)
{
    if (s.Profile) {
        const auto rows = ComputeProfileRows(WindowSumsOf(s), s.Mem1Header.HeaderReal(), s.Mem2Header.HeaderReal(),
                                             s.Profile->Profile, s.Profile->MassKg);
        return rows ? rows->Limits : std::nullopt;
    }
    return LimitsOfSums(WindowSumsOf(s), s.Mem1Header.HeaderReal(), s.Mem2Header.HeaderReal(), s.AltFactors);
}
