// Every number the operator can type, from the input's lines: the ROI
// limit fields, the calibration fields, and the fields of both set-up
// dialogs, each through the handler that takes it, followed by what uses
// the stored values next.
#include "acquisition/mca_setup.h"
#include "acquisition/setup_numbers.h"
#include "acquisition/sxfm_setup.h"
#include "analysis/energy_calibration.h"
#include "analysis/roi_sums.h"
#include "analysis/roi_tab.h"
#include "device/no_device_bridge.h"
#include "display/plot_columns.h"
#include "fuzz_support.h"
#include "state/acquisition_state.h"

#include <cmath>
#include <cstdlib>

namespace {

QString Field(fuzz::InputReader& input)
{
    const std::string_view line = input.Line();
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    AcquisitionState& s = fuzz::FreshState();
    fuzz::InputReader input(data, size);
    NoDeviceBridge bridge;

    // The plain parsers agree with themselves: a value taken prints and
    // parses back to the same value.
    const QString first = Field(input);
    if (const std::optional<std::int32_t> channel = roi::ParseChannel(first))
        if (roi::ParseChannel(QString::number(*channel)) != channel)
            std::abort();
    if (const std::optional<int> whole = ParseInteger(first))
        if (ParseInteger(QString::number(*whole)) != whole)
            std::abort();
    if (const std::optional<double> real = ParseReal(first))
        if (!std::isfinite(*real))
            std::abort();
    if (const std::optional<float> number = ParseCalibrationNumber(first))
        if (!std::isfinite(*number))
            std::abort();

    // The ROI tab: pick an ROI, take both limits from the fields.
    s.Readouts.RoiTab.ROINoSelect = int(input.Byte() % 17) - 1;
    roi::NoSelectChange(s);
    roi::SetLowChCheck(s, true);
    roi::SetHighChCheck(s, true);
    roi::SetEditLow(s, Field(input));
    roi::SetEditHigh(s, Field(input));
    const int width = s.Bitmaps.PlotBitmap.width();
    const ColumnMapping mapping = MapColumns(s.DisplayLowChannel, s.DisplayHighChannel, width);
    for (const RoiRecord& roi : s.RoiTable) {
        (void)ComputeRoiSums(s.McaSpectrum, roi.LowCh, roi.HighCh);
        (void)RoiShadeColumns(mapping, roi.LowCh, roi.HighCh, width);
    }

    // The calibration tab.
    CheckLowChannelText(s, Field(input));
    CheckHighChannelText(s, Field(input));
    CalibrationInput calibration;
    calibration.LowCh = Field(input);
    calibration.HiCh = Field(input);
    calibration.LoEng = Field(input);
    calibration.HiEng = Field(input);
    calibration.Unit = Field(input);
    (void)ExecCalibration(s, calibration);
    (void)CalibUnitText(s);

    // The MCA set-up dialog, stored, applied and shown again.
    McaSetupFields mca;
    mca.CheckedChannels = input.Byte() % 6 == 0 ? 0 : McaChannelChoices[input.Byte() % 5];
    mca.PresetRT = Field(input);
    mca.DeadTime = Field(input);
    mca.SpcLabel1 = Field(input);
    mca.SpcLabel2 = Field(input);
    if (!StoreMcaSetup(mca, s.McaSettings))
        ApplyMcaSetup(s, bridge);
    (void)LoadMcaSetup(s.McaSettings);

    // The SXFM set-up dialog.
    SxfmSetupFields sxfm;
    sxfm.CheckedChannels = input.Byte() % 4 == 0 ? 0 : SxfmChannelChoices[input.Byte() % 3];
    sxfm.SXFMPreSetTime = Field(input);
    sxfm.DispRefTimer = Field(input);
    PrepareSxfmSetup(s);
    if (!StoreSxfmSetup(sxfm, s.SxfmSettings))
        ApplySxfmSetup(s, bridge);
    (void)LoadSxfmSetup(s.SxfmSettings);
    return 0;
}
