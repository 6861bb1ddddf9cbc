// Any text as an SPE, N42 or CSV spectrum (the first byte picks the reader):
// each reader accepts or refuses it, never holds more channels than a
// spectrum has, and what it accepts is written and read back unchanged.
#include "files/spectrum_exports.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzz::EnsureApplication();
    const ExportFormat format = data[0] % 3 == 0 ? ExportFormat::Spe
                                : data[0] % 3 == 1 ? ExportFormat::N42
                                                   : ExportFormat::Csv;
    const auto readAs = [format](const std::string& text) {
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
    };
    const auto read = readAs(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!read)
        return 0;
    if (read->Counts.size() > std::size_t(MaxChannels))
        std::abort();

    std::ostringstream out;
    if (!WriteExport(out, format, *read))
        return 0;  // N42 refuses a spectrum without a start time
    const auto again = readAs(out.str());
    if (!again || again->Counts != read->Counts)
        std::abort();
    return 0;
}
