#pragma once

#include "state/acquisition_state.h"
#include "state/number_locale.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// Shared by the fuzz targets: an application for the fonts the state's
// frame images are drawn with, and a reader that hands out the input piece
// by piece.
namespace fuzz {

// A state draws its first frame (text included) when it is made, so every
// target that makes one needs an application; one offscreen instance is
// made on first use and kept for the whole run.
inline void EnsureApplication()
{
    if (QGuiApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The program's warnings (a lost link, say) would be written for most
    // inputs and slow the run down; fatal messages still end it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
    static int argc = 1;
    static char name[] = "tolvane-fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
    UseCNumbers();
}

// The state every input starts from: as the program makes it at start-up,
// made once and copied over the working state for each input.
inline AcquisitionState& FreshState()
{
    EnsureApplication();
    static const AcquisitionState* const prototype = new AcquisitionState;
    static AcquisitionState* const state = new AcquisitionState;
    *state = *prototype;
    return *state;
}

// Takes bytes off the front of the input; once it is used up every read
// gives zeros, so a target never reads past the input.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : Data_(data), Size_(size) {}

    bool Empty() const { return Used_ >= Size_; }
    std::size_t Remaining() const { return Size_ - Used_; }

    std::uint8_t Byte()
    {
        return Empty() ? 0 : Data_[Used_++];
    }

    template <typename T>
    T Value()
    {
        T value{};
        const std::size_t n = std::min(sizeof(T), Remaining());
        std::memcpy(&value, Data_ + Used_, n);
        Used_ += n;
        return value;
    }

    // Up to `most` bytes.
    std::string_view Bytes(std::size_t most)
    {
        const std::size_t n = std::min(most, Remaining());
        std::string_view piece(reinterpret_cast<const char*>(Data_ + Used_), n);
        Used_ += n;
        return piece;
    }

    // The bytes up to the next newline (which is dropped), or the rest.
    std::string_view Line()
    {
        std::size_t end = Used_;
        while (end < Size_ && Data_[end] != '\n')
            ++end;
        std::string_view line(reinterpret_cast<const char*>(Data_ + Used_), end - Used_);
        Used_ = end < Size_ ? end + 1 : end;
        return line;
    }

private:
    const std::uint8_t* Data_;
    std::size_t Size_;
    std::size_t Used_ = 0;
};

}  // namespace fuzz
