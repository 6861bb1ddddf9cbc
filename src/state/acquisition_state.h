#pragma once

#include "drawing/text_stamps.h"
#include "state/calibration_profile_record.h"
#include "state/color_ref.h"
#include "state/dat_header.h"
#include "state/device_status.h"
#include "state/full_scale.h"
#include "state/link_watch.h"
#include "state/spectrum.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <cstdint>

inline constexpr int RoiCount = 16;
inline constexpr int DeviceSlots = 4;

using ColumnRows = std::array<std::int32_t, MaxChannels>;

// One region of interest. Fields in their established order.
struct RoiRecord {
    std::int32_t Defined = 0;
    std::int32_t On = 0;
    std::array<char, 8> ElementName{};  // zero-terminated, at most 7 characters
    std::int32_t LowCh = 0;
    std::int32_t HighCh = 0;
    std::int32_t Color = 0;  // 0x00BBGGRR
    std::int32_t GrossCounts = 0;
    std::int32_t NetCounts = 0;
};

// The file a memory was last read from, with the SHA-256 of the bytes that
// were read, so a result can name exactly the spectra it came from. Empty
// for a memory no file was read into.
struct SpectrumOrigin {
    QString Path;    // absolute
    QString Sha256;  // lowercase hex
};

// What "Bq Calic" started from for one of its two memories, and what it
// left there. Its compression and smoothing overwrite the memory; started
// again on a memory that still holds what it left, from the same file, it
// takes the spectrum as read instead of compressing it a second time.
struct ActivityStartRecord {
    bool Kept = false;
    Spectrum AsRead{};
    Spectrum Left{};
    SpectrumOrigin Origin;
};

// A frozen trace shown as an overlay: the top and bottom row of every column.
struct Snapshot {
    ColumnRows TopY{};
    ColumnRows BottomY{};
};

struct McaSettingsRecord {
    std::int32_t Channels = 2048;
    std::int32_t PresetTime = 36000;    // 0.1 s
    float DeadTimePerEvent = 1.8f;      // microseconds
    // [0] the data comment, [1] the sample identification; 31 characters each.
    std::array<QString, 2> SpectrumLabels;
};

struct SxfmSettingsRecord {
    std::int32_t Channels = 2048;
    std::int32_t PresetTime = 10;       // 0.1 s
    std::int32_t TimerInterval = 100;   // ms
    // Opened for reading under "Save Spectrum Data"; never read or written.
    std::shared_ptr<QFile> RawDataFile;

    // The interval the acquisition timer gets from TimerInterval: a timer
    // of 0 ms or less would fire without pause and starve the window.
    static constexpr std::int32_t MinTimerInterval = 10;
    std::int32_t TimerIntervalMs() const { return std::max(TimerInterval, MinTimerInterval); }
};

// The off-screen images the plot is composed from. The window only copies
// PlotBitmap, YAxisBitmap and XAxisBitmap onto its paint box.
struct OffscreenBitmaps {
    static constexpr int PlotWidth = 512;
    static constexpr int PlotHeight = 312;
    static constexpr int YAxisWidth = 16;
    static constexpr int YAxisHeight = 317;
    static constexpr int XAxisWidth = 512;
    static constexpr int XAxisHeight = 35;

    QImage PlotBitmap;
    QImage PlotBackground;
    QImage BlankPlot;
    QImage BlankYAxis;
    QImage YAxisBitmap;
    QImage BlankXAxis;
    QImage XAxisBitmap;
    // What the plot's texts left behind at the last redraws.
    TextStamps PlotTexts;
};

// The " ROI" tab's controls as the logic sees them; the window shows them
// after every handler and reads them back before the next one.
struct RoiTabControls {
    int ROINoSelect = -1;  // no item selected
    bool ROIOnCheck = false;
    QString Element = QStringLiteral("Element");
    ColorRef ROIColor = ColorBlue;
    bool ROILowCh = false;
    bool ROIHighCh = false;
    QString EditROILow;
    QString EditROIHigh;
};

// What the logic writes into the main window's text controls, and the
// enabled states it decides. The window copies these onto its widgets after
// every handler and tick, so every message can be tested without a window.
struct Readouts {
    QString Edit1 = QStringLiteral("Status");
    QString Edit2 = QStringLiteral("Dev#");
    QString Edit4 = QStringLiteral("ScanCount");
    QString Label1 = QStringLiteral("0000ch");
    QString Label2 = QStringLiteral("2047ch");
    QString Label3 = QStringLiteral("@1024");
    QString Label7 = QStringLiteral("12345678");
    QString Label8 = QStringLiteral("0.00");
    QString Label9 = QStringLiteral("keV");
    QString FwhmVal = QStringLiteral("Ch [ keV ]");

    bool McaStartEnabled = false;
    bool McaStopEnabled = false;
    bool McaClearEnabled = false;
    bool SxfmStartEnabled = false;
    bool SxfmStopEnabled = false;
    bool SxfmClearEnabled = false;

    RoiTabControls RoiTab;
};

// All acquisition, display and analysis state of the program. The main
// window owns exactly one; every handler reads and writes it directly on
// the user-interface thread. The constructor establishes the start-up
// defaults in their established order and draws the first frame.
class AcquisitionState {
public:
    AcquisitionState();

    // Device link
    std::array<std::uintptr_t, DeviceSlots> DeviceHandles{};  // only slot 0 is used
    std::int32_t DeviceCount = 0;
    std::int32_t DeviceOpen = 0;
    std::int32_t Running = 0;
    std::int32_t AcqMode = 1;  // 1 = MCA, 0 = SXFM
    ::DeviceStatus DeviceStatus;

    // Spectra
    Spectrum McaSpectrum{};
    Spectrum SxfmBank1{};
    Spectrum SmoothBuffer{};
    Spectrum Mem1Spectrum{};
    Spectrum Mem2Spectrum{};
    Spectrum Mem3Spectrum{};
    Spectrum SxfmBank2{};

    // Run counters and derived values (times in 0.1 s, dead time in 0.1 %)
    std::int32_t ChannelCount = 0;
    std::int32_t ReadBlockChannels = 0;
    std::int32_t PresetTime = 0;
    std::int32_t RealTime = 0;
    std::int32_t LiveTime = 0;
    std::int32_t DeadTime = 0;
    float CountRate = 0;  // spectrum sum after a read; kcps after the tick
    std::int32_t PeakCount = 0;
    std::int32_t ScanCount = 0;
    float PrevPollTime = 0, PollTime = 0, PollInterval = 0;  // seconds
    float PrevPollSum = 0, PollSum = 0;

    // View window
    std::int32_t DisplayLowChannel = 0;
    std::int32_t DisplayHighChannel = 0;
    std::int32_t CursorChannel = 0;
    std::int32_t VfsIndex = 0;
    std::int32_t LogScale = 0;
    ColumnRows PlotColumnY{};
    ColumnRows PlotColumnBottomY{};
    Snapshot McaSnapshot, Mem1Snapshot, Mem2Snapshot, Mem3Snapshot;
    std::int32_t SelectedRoi = 0;
    float SnapPeakCentroid = 0;  // channels; the centroid "Snap Peak" found last

    // Settings records of the two set-up dialogs
    SxfmSettingsRecord SxfmSettings;
    McaSettingsRecord McaSettings;

    // Regions of interest, energy calibration, activity
    std::array<RoiRecord, RoiCount> RoiTable{};
    std::int32_t CalibValid = 0;
    std::array<char, 8> CalibUnit{};
    float CalibLowCh = 0, CalibHighCh = 0, CalibLowEnergy = 0, CalibHighEnergy = 0;
    float CalibGain = 0, CalibOffset = 0;
    std::int32_t BqValid = 0;
    // The calibration profile and sample mass the activity table is worked
    // out with; none: the built-in factors. "Profiles..." chooses one into
    // ChosenProfile, which "Bq Calic" takes from then on.
    std::optional<ProfileChoice> Profile;
    std::optional<ProfileChoice> ChosenProfile;
    std::array<RoiSum, RoiCount> RoiSums{};  // only 0, 1 and 2 are filled
    std::int32_t AltFactors = 0;             // 1 chooses the second activity factor set
    std::int32_t BgLoaded = 0;
    ActivityStartRecord SampleStart, BackgroundStart;  // Mem1 and Mem2
    std::int32_t OverlayMem1On = 0, OverlayMem2On = 0, OverlayMem3On = 0, OverlayMcaOn = 0;

    // Files and headers
    QString FileName, Mem1Name, Mem2Name, Mem3Name, ShownName;
    QString BgFileName;  // the background file "BG File" read last
    SpectrumOrigin Mem1Origin, Mem2Origin, Mem3Origin;
    SpectrumHeader McaHeader, ShownHeader, Mem1Header, Mem2Header, Mem3Header;

    // Colours (0x00BBGGRR)
    ColorRef BackColor = 0, TextColor = 0, SpectrumColor = 0;

    OffscreenBitmaps Bitmaps;

    // The acquisition timer as the logic wants it; the window follows.
    bool Timer1Enabled = false;
    std::int32_t Timer1Interval = 100;  // ms
    // An MCA run whose analyser has stopped counting short of the preset:
    // the real time last seen and how long (ms of ticks) it has stood still.
    std::int32_t StillRealTime = -1;
    std::int32_t StillForMs = 0;

    ::Readouts Readouts;
    // What the status field held before it said that the analyser does not
    // answer; given back when the analyser answers again.
    std::optional<QString> Edit1BeforeLinkError;
    // The open analyser, so that a lost link can be opened again.
    LinkWatch Link;
};

// The colour of button faces, used for the two scale strips.
QColor ButtonFaceColor();
