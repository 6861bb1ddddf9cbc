#include "drawing/fixed_text.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>

namespace {

void ExpectAsAsprintf(double value, int width, int precision)
{
    EXPECT_EQ(FixedText(value, width, precision), QString::asprintf("%*.*f", width, precision, value))
        << value << " width " << width << " precision " << precision;
}

}  // namespace

// The plot's figures must read exactly as asprintf prints them: exact
// halves (net counts end in .25 and .75), the sign of figures that round to
// zero, the last digit that still fits, and what only asprintf can print.
TEST(FixedText, PrintsWhatAsprintfPrints)
{
    const double cases[] = {0.0, -0.0, 0.25, -0.25, 0.75, 2.5, 0.125, -70976.625, 62500.25, 0.05, -0.04, -0.05,
                            -0.004, 1e17 + 2, 4.5e17, 4.6e18, 1e22, -1e300, 5e-324,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double value : cases)
        for (int precision : {0, 1, 2, 4, 6})
            for (int width : {0, 8, 12})
                ExpectAsAsprintf(value, width, precision);

    // Counts, quarter and eighth counts, tenths of seconds, rates, and
    // doubles of every magnitude.
    std::mt19937_64 random(11);
    for (int i = 0; i < 200000 && !HasFailure(); ++i) {
        double value = 0;
        switch (i % 5) {
        case 0: value = double(std::int64_t(random() % 400000000)) / 4.0; break;
        case 1: value = double(std::int64_t(random() % 8000000)) / 8.0; break;
        case 2: value = double(std::int64_t(random() % 100000000)) * 0.1; break;
        case 3: value = double(float(std::ldexp(double(random() >> 40), int(random() % 40) - 30))); break;
        default: value = std::ldexp(double(random() >> 11), int(random() % 100) - 70); break;
        }
        ExpectAsAsprintf(random() % 3 == 0 ? -value : value, int(random() % 14), int(random() % 4));
    }
}
