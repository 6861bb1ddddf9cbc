#pragma once

#include "state/acquisition_state.h"
#include "state/dat_header.h"

#include <iosfwd>

// The binary spectrum file (.dat): the 1024-byte header, then the counts as
// little-endian int32, channel 0 first.

// Counts are read in blocks of this many channels; a file is accepted only
// when it holds every channel its header announces, the last block short
// when the channels are no multiple of it, and no complete block beyond.
inline constexpr int DatBlockChannels = 512;
// The format allows sixteen blocks; the program's arrays hold eight.
inline constexpr int DatMaxBlocks = 16;

struct DatReadResult {
    SpectrumHeader Header;
    // The counts taken from the file; only the first StoredChannels entries
    // are the file's, the rest are 0. Nothing beyond MaxChannels is stored.
    Spectrum Counts{};
    int StoredChannels = 0;
    // The announced channels when the file holds them all (and they fit the
    // arrays); otherwise 512 x the complete blocks, counted up to sixteen
    // blocks as the format allows, whether or not the arrays could hold them.
    int ChannelsRead = 0;
    bool HeaderComplete = false;

    // The header is whole, it announces the channels actually read, and
    // those fit the arrays.
    bool Accepted() const;
};

// Reads a whole file from the stream. Never writes beyond its own arrays,
// whatever the header announces or the stream holds.
DatReadResult ReadDatFile(std::istream& in);

// Writes the header's 1024 bytes and the first channelCount counts. False
// when the stream failed or channelCount lies outside 0 .. MaxChannels.
bool WriteDatFile(std::ostream& out, const SpectrumHeader& header, const Spectrum& counts, int channelCount);
