// Any text as an SPE, N42 or CSV spectrum, or as a spectrum file of any
// format recognised by its content (the first byte picks which): each
// reader accepts or refuses it, never holds more channels than a spectrum
// has, and what it accepts is written and read back unchanged. A file
// recognised by its content becomes a header the state takes over, as
// reading it in the window does.
#include "files/spectrum_exports.h"
#include "files/spectrum_input.h"
#include "show_read.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::optional<ExportedSpectrum> ReadAs(ExportFormat format, const std::string& text)
{
    std::istringstream in(text);
    switch (format) {
    case ExportFormat::Spe:
        return ReadSpe(in);
    case ExportFormat::N42:
        return ReadN42(in);
    case ExportFormat::Csv:
        break;
    }
    return ReadCsv(in);
}

void WrittenAndReadBack(ExportFormat format, const ExportedSpectrum& read)
{
    std::ostringstream out;
    if (!WriteExport(out, format, read))
        return;  // N42 refuses a spectrum without a start time
    const auto again = ReadAs(format, out.str());
    if (!again || again->Counts != read.Counts)
        std::abort();
    // SPE and N42 keep the times and the calibration exactly.
    if (format != ExportFormat::Csv &&
        (again->LiveTenths != read.LiveTenths || again->RealTenths != read.RealTenths ||
         again->Calibrated != read.Calibrated || (read.Calibrated && (again->Gain != read.Gain || again->Offset != read.Offset))))
        std::abort();
    if (format == ExportFormat::N42 && again->Background != read.Background)
        std::abort();
}

void ReadByContent(const std::string& text)
{
    std::istringstream in(text);
    const auto input = ReadSpectrumInput(in);
    const DatReadResult& file = input->File;
    if (file.StoredChannels < 0 || file.StoredChannels > MaxChannels || input->Spectrum.Counts.size() > size_t(MaxChannels))
        std::abort();
    if (input->Format == SpectrumFileFormat::Dat || !file.Accepted())
        return;  // the .dat reader has a target of its own
    if (file.Header.HeaderChannels() != int(input->Spectrum.Counts.size()))
        std::abort();
    fuzz::ShowInFreshState(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzz::EnsureApplication();
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 4 == 3) {
        ReadByContent(text);
        return 0;
    }
    const ExportFormat format = data[0] % 4 == 0 ? ExportFormat::Spe
                                : data[0] % 4 == 1 ? ExportFormat::N42
                                                   : ExportFormat::Csv;
    const auto read = ReadAs(format, text);
    if (!read)
        return 0;
    if (read->Counts.size() > std::size_t(MaxChannels))
        std::abort();
    WrittenAndReadBack(format, *read);
    return 0;
}
