#include "display/zoom_rules.h"

#include <algorithm>

namespace {

// A window of `width` channels around the cursor, moved inside 0 .. n - 1.
ViewWindow Centred(ViewWindow w, int n, int width)
{
    w.Low = std::max(w.Cursor - width / 2, 0);
    w.High = w.Low + width - 1;
    if (w.High > n - 1) {
        w.High = n - 1;
        w.Low = std::max(n - width, 0);
    }
    return w;
}

}  // namespace

ViewWindow ExpandWindow(ViewWindow w, int n, int plotWidth)
{
    const int span = w.High - w.Low + 1;
    if (span <= 0 || n <= 0 || plotWidth <= 0)
        return w;
    const int c = span / plotWidth;
    if (c == 0) {
        // Beyond 64 columns per channel the window stays as it is, but a
        // cursor outside it is still brought back below.
        const int k = 2 * (plotWidth / span);
        if (k <= ViewMaxColumnsPerChannel) {
            const int h = (plotWidth / k) / 2;
            w.Low = w.Cursor - h;
            w.High = w.Cursor + h - 1;
            if (w.Low < 0)
                w.Low = 0;  // the window gets narrower; High stays
            if (w.High >= n) {
                w.High = n - 1;
                w.Low = n - plotWidth / k;
            }
        }
    } else if (c == 1) {
        w.Low = std::max(w.Cursor - plotWidth / 4, 0);
        w.High = w.Low + plotWidth / 2 - 1;
        if (w.High >= n) {
            w.High = n - 1;
            w.Low = n - plotWidth / 2;
        }
    } else {
        const int m = c / 2;
        w.Low = std::max(w.Cursor - (plotWidth * m) / 2, 0);
        w.High = w.Low + plotWidth * m - 1;
        if (w.High >= n) {
            w.High = n - 1;
            w.Low = n - plotWidth * m;
        }
    }
    if (w.Cursor < w.Low || w.Cursor > w.High)
        w.Cursor = w.Low + (w.High - w.Low + 1) / 2;
    return w;
}

ViewWindow CompressWindow(ViewWindow w, int n, int plotWidth)
{
    const int span = w.High - w.Low + 1;
    if (span <= 0 || n <= 0 || plotWidth <= 0)
        return w;
    const int c = span / plotWidth;
    // With fewer channels than plot columns the coarsest setting is the
    // whole spectrum rather than a window one plot wide.
    if (c >= n / plotWidth && span >= n)
        return w;
    if (c == 0) {
        const int k = (plotWidth / span) / 2;
        return Centred(w, n, k == 0 ? plotWidth : plotWidth / k);
    }
    return Centred(w, n, plotWidth * 2 * c);
}

ViewWindow ScrollWindow(ViewWindow w, int n, int direction)
{
    if (direction < 0 && w.Low >= ViewScrollStep) {
        w.Low -= ViewScrollStep;
        w.High -= ViewScrollStep;
        w.Cursor -= ViewScrollStep;
    } else if (direction > 0 && w.High + ViewScrollStep < n) {
        w.Low += ViewScrollStep;
        w.High += ViewScrollStep;
        w.Cursor += ViewScrollStep;
    }
    return w;
}
