#include "window/main_window.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

// The " Print" tab's measurement and the "Calic" menu's spectrum entries
// through the window: the checked "Mem" button is the memory they write.
TEST(AnalysisWindow, FwhmSmoothAndPeakFindReachTheirHandlers)
{
    TForm1 form;
    AcquisitionState& s = form.State();
    s.McaSpectrum.fill(0);
    const std::int32_t peak[] = {0, 10, 30, 60, 90, 100, 90, 60, 30, 10, 0};
    std::copy(std::begin(peak), std::end(peak), s.McaSpectrum.begin() + 95);
    s.CursorChannel = 102;
    form.FWHM->click();
    EXPECT_EQ(QStringLiteral("Peak   100.00 Ch."), form.Edit1->text());
    EXPECT_EQ(QStringLiteral("    3.67 ch"), form.FwhmVal->text());

    form.Mem3Spec->click();
    s.McaSpectrum.fill(0);
    s.McaSpectrum[500] = 400;
    s.ChannelCount = 2048;
    form.DaTaSmooth1->trigger();
    EXPECT_EQ(s.McaSpectrum[499], s.Mem3Spectrum[499]);
    EXPECT_EQ(s.McaSpectrum[500], s.Mem3Spectrum[500]);
    EXPECT_LT(s.McaSpectrum[500], 400);

    form.PeakFind1->trigger();
    EXPECT_EQ(s.McaSpectrum[500], s.Mem2Spectrum[526]);
}
