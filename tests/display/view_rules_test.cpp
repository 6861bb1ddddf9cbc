#include "display/view_rules.h"
#include "display/zoom_rules.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <ostream>

// Named so that gtest prints a window as its channels.
static std::ostream& operator<<(std::ostream& os, const ViewWindow& w)
{
    return os << w.Low << ".." << w.High << " @" << w.Cursor;
}

TEST(ViewRules, AutoChoosesTheSmallestScaleAboveThePeak)
{
    const struct {
        std::int32_t peak;
        int index;
    } cases[] = {{0, 1}, {99, 1}, {100, 2}, {250, 3}, {249, 2}, {249999999, 20}, {250000001, 20}, {2000000000, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(c.index, AutoFullScaleIndex(c.peak)) << "peak " << c.peak;
}

TEST(ViewRules, PeakIgnoresTheWindowsLastChannel)
{
    AcquisitionState s;
    s.McaSpectrum.fill(1);
    s.DisplayLowChannel = 10;
    s.DisplayHighChannel = 20;
    s.McaSpectrum[9] = 500;
    s.McaSpectrum[20] = 400;
    s.McaSpectrum[15] = 7;
    EXPECT_EQ(7, PeakInWindow(s));
    s.DisplayHighChannel = 4096;  // a window past the arrays reads only what exists
    s.McaSpectrum[4095] = 900;
    EXPECT_EQ(900, PeakInWindow(s));
}

TEST(ViewRules, ExpandHalvesAroundTheCursor)
{
    ViewWindow w{0, 2047, 1024};
    const ViewWindow steps[] = {{512, 1535, 1024}, {768, 1279, 1024}, {896, 1151, 1024}, {960, 1087, 1024}};
    for (const ViewWindow& expected : steps) {
        w = ExpandWindow(w, 2048);
        EXPECT_EQ(expected, w);
    }

    const struct {
        ViewWindow from;
        int n;
        ViewWindow to;
    } cases[] = {
        {{0, 255, 10}, 2048, {0, 73, 10}},            // cut at channel 0: narrower than 128
        {{100, 107, 104}, 2048, {100, 107, 104}},     // 64 columns per channel: no further
        {{100, 107, 50}, 2048, {100, 107, 104}},      // ... but the cursor comes back inside
        {{1792, 2047, 2040}, 2048, {1920, 2047, 2040}},  // cut at the top keeps the width
        {{0, 4095, 4000}, 4096, {2048, 4095, 4000}},
        {{0, 2047, 5}, 2048, {0, 1023, 5}},
        {{200, 199, 0}, 2048, {200, 199, 0}},         // an empty window stays as it is
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.to, ExpandWindow(c.from, c.n)) << "from " << c.from;

    // A cursor left outside the new window is brought to its middle.
    EXPECT_EQ((ViewWindow{0, 23, 12}), ExpandWindow({0, 255, -40}, 2048));
}

TEST(ViewRules, CompressDoublesAroundTheCursor)
{
    const struct {
        ViewWindow from;
        int n;
        ViewWindow to;
    } cases[] = {
        {{0, 2047, 1024}, 2048, {0, 2047, 1024}},     // the full view stays
        {{960, 1087, 1024}, 2048, {896, 1151, 1024}},
        {{896, 1151, 1024}, 2048, {768, 1279, 1024}},  // one column per channel
        {{768, 1279, 1024}, 2048, {512, 1535, 1024}},
        {{512, 1535, 1024}, 2048, {0, 2047, 1024}},
        {{1900, 2047, 2000}, 2048, {1536, 2047, 2000}},  // between half and one plot: one channel per column
        {{0, 127, 100}, 256, {0, 255, 100}},            // fewer channels than columns still returns to the whole
        {{0, 63, 2000}, 2048, {1920, 2047, 2000}},       // the cursor is not moved into the window
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.to, CompressWindow(c.from, c.n)) << "from " << c.from;
}

TEST(ViewRules, ScrollMovesTenChannelsWithinTheSpectrum)
{
    const struct {
        ViewWindow from;
        int direction;
        ViewWindow to;
    } cases[] = {
        {{10, 265, 100}, -1, {0, 255, 90}},
        {{5, 260, 100}, -1, {5, 260, 100}},
        {{0, 255, 100}, +1, {10, 265, 110}},
        {{1792, 2038, 1900}, +1, {1792, 2038, 1900}},  // would pass channel 2047
        {{1792, 2037, 1900}, +1, {1802, 2047, 1910}},
        {{10, 265, 100}, 0, {10, 265, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.to, ScrollWindow(c.from, 2048, c.direction)) << "from " << c.from << " by " << c.direction;
}
