#include "drawing/fixed_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

QString FixedText(double value, int width, int precision)
{
    static constexpr long double Scale[] = {1.0L, 10.0L, 100.0L, 1000.0L, 10000.0L};
    // With a 64-bit mantissa the scaled value is exact: 53 bits of the
    // double and at most 10 of the odd part of 10^4.
    constexpr bool exactScaling = std::numeric_limits<long double>::digits >= 64;
    if (!exactScaling || precision < 0 || precision > 4 || !std::isfinite(value))
        return QString::asprintf("%*.*f", width, precision, value);
    const long double scaled = std::fabs(static_cast<long double>(value)) * Scale[precision];
    if (!(scaled < 0x1p62L))
        return QString::asprintf("%*.*f", width, precision, value);
    const long double whole = std::floor(scaled);
    unsigned long long units = static_cast<unsigned long long>(whole) + (scaled - whole >= 0.5L ? 1 : 0);

    char digits[24];  // least significant first; at least precision + 1 of them
    int count = 0;
    do {
        digits[count++] = char('0' + units % 10);
        units /= 10;
    } while (units != 0 || count <= precision);
    char text[32];
    int length = 0;
    if (std::signbit(value) && value != 0)
        text[length++] = '-';
    for (int i = count - 1; i >= 0; --i) {
        text[length++] = digits[i];
        if (i == precision && precision > 0)
            text[length++] = '.';
    }
    QString result;
    result.reserve(std::max(width, length));
    if (length < width)
        result.fill(u' ', width - length);
    result.append(QLatin1StringView(text, length));
    return result;
}
