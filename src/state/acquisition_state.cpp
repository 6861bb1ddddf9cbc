#include "state/acquisition_state.h"

#include "acquisition/plot_frame.h"

#include <QGuiApplication>
#include <QPalette>
#include <cstring>

QColor ButtonFaceColor()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::Button);
    return QColor(0xF0, 0xF0, 0xF0);
}

namespace {

QImage MakeBitmap(int w, int h, const QColor& fill)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// The channel strip is button face with a black rim along its top, which
// continues the plot's lower edge.
QImage MakeChannelStrip(const QColor& face)
{
    QImage image = MakeBitmap(OffscreenBitmaps::XAxisWidth, OffscreenBitmaps::XAxisHeight, face);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, Qt::black);
    return image;
}

}  // namespace

AcquisitionState::AcquisitionState()
{
    // 1. The off-screen bitmaps (the two spare ones serve nothing and are left out).
    const QColor face = ButtonFaceColor();
    using B = OffscreenBitmaps;
    Bitmaps.PlotBitmap = MakeBitmap(B::PlotWidth, B::PlotHeight, Qt::black);
    Bitmaps.PlotBackground = MakeBitmap(B::PlotWidth, B::PlotHeight, Qt::black);
    Bitmaps.BlankPlot = MakeBitmap(B::PlotWidth, B::PlotHeight, Qt::black);
    Bitmaps.BlankYAxis = MakeBitmap(B::YAxisWidth, B::YAxisHeight, face);
    Bitmaps.YAxisBitmap = MakeBitmap(B::YAxisWidth, B::YAxisHeight, face);
    Bitmaps.BlankXAxis = MakeChannelStrip(face);
    Bitmaps.XAxisBitmap = MakeChannelStrip(face);

    // 2. The settings records are members; the dialogs get references to them.

    // 3. Device link, flags and colours.
    DeviceCount = 0;
    DeviceOpen = 0;
    BgLoaded = 0;
    Running = 0;
    AcqMode = 1;
    BqValid = 0;
    CalibValid = 0;
    OverlayMem1On = OverlayMem2On = OverlayMem3On = OverlayMcaOn = 0;
    BackColor = ColorBlack;
    TextColor = ColorWhite;
    SpectrumColor = ColorGreen;

    // 4. The timer stays off until a run starts; its interval is 100 ms.
    Timer1Enabled = false;
    Timer1Interval = 100;

    // 6. View and readout defaults.
    ChannelCount = 2048;
    ReadBlockChannels = 128;
    DisplayLowChannel = 0;
    DisplayHighChannel = 2047;
    VfsIndex = 2;
    CursorChannel = 1024;
    SelectedRoi = 0;

    // 7.
    SxfmSettings.Channels = 2048;
    SxfmSettings.PresetTime = 10;
    SxfmSettings.TimerInterval = Timer1Interval;

    // 8.
    McaSettings.Channels = ChannelCount;
    McaSettings.PresetTime = 36000;
    McaSettings.DeadTimePerEvent = 1.8f;
    PresetTime = 36000;
    DeadTime = 0;

    // 9. A rising ramp gives the plot a curve before any data exists.
    for (int i = 0; i < MaxChannels; ++i)
        McaSpectrum[size_t(i)] = Mem1Spectrum[size_t(i)] = Mem2Spectrum[size_t(i)] = Mem3Spectrum[size_t(i)] = i;

    // 10.
    for (RoiRecord& roi : RoiTable) {
        roi.Defined = 0;
        roi.On = 0;
        roi.Color = 0;
        roi.ElementName.fill('\0');
        std::memcpy(roi.ElementName.data(), "Xx-NN", 6);
    }

    // 11. The first frame: logarithmic, with the ramp previewed on it.
    DrawLogFrame(*this, FrameSpectrum::With);
}
