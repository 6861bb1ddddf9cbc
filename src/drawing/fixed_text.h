#pragma once

#include <QString>

// What QString::asprintf("%*.*f", width, precision, value) gives, without
// parsing a format: the plot prints some twenty figures at every redraw.
// Exact halves round away from zero and -0 prints unsigned, as Qt does
// (unlike the C library). Figures this cannot produce exactly (precision
// above 4, magnitudes from 2^62 / 10^precision, inf and nan) are handed to
// asprintf itself.
QString FixedText(double value, int width, int precision);
