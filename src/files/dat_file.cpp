#include "files/dat_file.h"

#include "state/little_endian.h"

#include <array>
#include <istream>
#include <ostream>

namespace {

constexpr int BlockBytes = DatBlockChannels * 4;

// Reads up to `size` bytes; returns how many arrived.
std::streamsize ReadUpTo(std::istream& in, char* to, std::streamsize size)
{
    in.read(to, size);
    return in.gcount();
}

}  // namespace

bool DatReadResult::Accepted() const
{
    return HeaderComplete && ChannelsRead > 0 && ChannelsRead <= MaxChannels &&
           ChannelsRead == Header.HeaderChannels();
}

DatReadResult ReadDatFile(std::istream& in)
{
    DatReadResult result;
    auto& headerBytes = result.Header.Bytes();
    const std::streamsize got =
        ReadUpTo(in, reinterpret_cast<char*>(headerBytes.data()), SpectrumHeader::Size);
    result.HeaderComplete = got == SpectrumHeader::Size;
    if (!result.HeaderComplete)
        return result;

    std::array<std::uint8_t, BlockBytes> block{};
    int counts = 0;  // whole counts in the file, up to sixteen blocks
    for (int b = 0; b < DatMaxBlocks; ++b) {
        const std::streamsize bytes = ReadUpTo(in, reinterpret_cast<char*>(block.data()), BlockBytes);
        // Whole counts only; a trailing part of a count is not one.
        const int items = int(bytes / 4);
        for (int i = 0; i < items; ++i) {
            const int channel = b * DatBlockChannels + i;
            if (channel >= MaxChannels)
                break;
            result.Counts[size_t(channel)] = ReadLittleEndian<std::int32_t>(&block[size_t(i) * 4]);
            result.StoredChannels = channel + 1;
        }
        counts += items;
        if (items < DatBlockChannels)
            break;
        result.ChannelsRead += DatBlockChannels;
    }

    // A spectrum of 256 channels, or any count that is no multiple of 512,
    // ends in a short block, as the writer writes only the channels in use.
    // Its channels are read when the file holds every one the header
    // announces and no complete block starts beyond them.
    const int announced = result.Header.HeaderChannels();
    if (announced > 0 && announced <= MaxChannels && counts >= announced &&
        result.ChannelsRead < announced + DatBlockChannels)
        result.ChannelsRead = announced;
    return result;
}

bool WriteDatFile(std::ostream& out, const SpectrumHeader& header, const Spectrum& counts, int channelCount)
{
    if (channelCount < 0 || channelCount > MaxChannels)
        return false;
    out.write(reinterpret_cast<const char*>(header.Bytes().data()), SpectrumHeader::Size);
    std::array<std::uint8_t, MaxChannels * 4> bytes{};
    for (int c = 0; c < channelCount; ++c)
        WriteLittleEndian<std::int32_t>(&bytes[size_t(c) * 4], counts[size_t(c)]);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(channelCount) * 4);
    out.flush();
    return bool(out);
}
