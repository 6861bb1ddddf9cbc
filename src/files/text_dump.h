#pragma once

#include "state/acquisition_state.h"

#include <QString>
#include <iosfwd>

// The text dump (.txt) of the shown spectrum: ten labelled header lines,
// then one "channel,count" line per channel. There is no reader for it.

struct TextDumpContent {
    QString ShownName;
    const SpectrumHeader* Header = nullptr;
    std::int32_t LiveTime = 0;  // 0.1 s
    std::int32_t RealTime = 0;  // 0.1 s
    int ChannelCount = 0;
    const Spectrum* Counts = nullptr;
};

// Writes the dump; false when the stream failed or the channel count lies
// outside 0 .. MaxChannels.
bool WriteTextDump(std::ostream& out, const TextDumpContent& content);
