/*
 * Writes the ASCII dump of a spectrum to a stream through a small printf-style helper.
 * WriteTextDump checks its content, then prints the title, name, labels, date, times and channel
 * count, then one line per channel.
 */
#include "files/text_dump.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <vector>

namespace {

// One printf-style line. Fields widen for wide values instead of being cut.
void Print(std::ostream& out, const char* format, ...)
{
    // The first vsnprintf only measures and consumes `args`, so the copy formats into the sized
    // buffer; n <= 0 writes nothing.
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        std::vector<char> text(size_t(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        out.write(text.data(), n);
    }
    va_end(again);
}

}  // namespace

bool WriteTextDump(std::ostream& out, const TextDumpContent& c)
{
    // Refused content is caught before any write, so the stream is left untouched.
    if (!c.Header || !c.Counts || c.ChannelCount < 0 || c.ChannelCount > MaxChannels)
        return false;
    const SpectrumHeader& h = *c.Header;
    Print(out, "*** Korvalenti Co., MCA Binary Data to ASCII Data Dump ***\n\n");
    Print(out, "Data File Name, %s\n", c.ShownName.toLocal8Bit().constData());
    Print(out, "Data Comment, %s\n", h.DataComment().toLatin1().constData());
    Print(out, "Sample ID, %s\n", h.SampleId().toLatin1().constData());
    Print(out, "Acq. Date, %4d/%2d/%2d, %2d:%2d:%2d\n", int(h.AcqYear()), int(h.AcqMonth()), int(h.AcqDay()),
          int(h.AcqHour()), int(h.AcqMinute()), int(h.AcqSecond()));
    // Times are in tenths of a second: 1234 prints "   123.4".
    Print(out, "Live Time, %8.1f\n", c.LiveTime * 0.1);
    Print(out, "Real Time, %8.1f\n", c.RealTime * 0.1);
    Print(out, "Mca Ch Size, %4d\n\n", c.ChannelCount);
    Print(out, "ch  ,  data\n");
    for (int ch = 0; ch < c.ChannelCount; ++ch)
        Print(out, "%4d,%8d\n", ch, int((*c.Counts)[size_t(ch)]));
    out.flush();
    // The stream's state after flushing decides, so any earlier failed write also gives false.
    return bool(out);
}
