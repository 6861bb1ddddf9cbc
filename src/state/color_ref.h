#pragma once

#include <QColor>
#include <cstdint>

// Colours are kept as 0x00BBGGRR values, the form in which ROI colours are
// stored in spectrum files; they become QColor only where something is drawn.
using ColorRef = std::uint32_t;

constexpr ColorRef MakeColorRef(int r, int g, int b)
{
    return ColorRef(r & 0xFF) | (ColorRef(g & 0xFF) << 8) | (ColorRef(b & 0xFF) << 16);
}

inline QColor ToQColor(ColorRef c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline constexpr ColorRef ColorBlack = MakeColorRef(0, 0, 0);
inline constexpr ColorRef ColorWhite = MakeColorRef(255, 255, 255);
inline constexpr ColorRef ColorGreen = MakeColorRef(0, 255, 0);
inline constexpr ColorRef ColorRed = MakeColorRef(255, 0, 0);
inline constexpr ColorRef ColorCyan = MakeColorRef(0, 255, 255);
inline constexpr ColorRef ColorBlue = MakeColorRef(0, 0, 255);
inline constexpr ColorRef ColorDarkRed = MakeColorRef(128, 0, 0);
