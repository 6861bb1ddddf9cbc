#pragma once

#include <array>
#include <cstdint>

// Vertical full-scale tables, indexed by VfsIndex. Index 0 stands for the
// logarithmic axis: its count (50) is never used as a full scale, only its
// label "Log" is shown.
inline constexpr int VfsIndexMin = 1;
inline constexpr int VfsIndexMax = 22;

inline constexpr std::array<std::int32_t, 23> FullScaleCounts{
    50,         100,        250,        500,        1000,      2500,      5000,     10000,
    25000,      50000,      100000,     250000,     500000,    1000000,   2500000,  5000000,
    10000000,   25000000,   50000000,   100000000,  250000000, 500000000, 1000000000};

// Index 14 really is "2,5M" with a comma; files and printouts carry it so.
inline constexpr std::array<const char*, 23> FullScaleLabels{
    "Log", "100",  "250",  "500", "1K",  "2.5K", "5K",  "10K",  "25K",  "50K",  "100K", "250K",
    "500K", "1M", "2,5M", "5M",  "10M", "25M",  "50M", "100M", "250M", "500M", "1B"};
