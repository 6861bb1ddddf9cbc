/*
 * Tests the raw byte layout of SpectrumHeader and TakeOverHeader, which copies a header's times,
 * calibration and ROI bounds into an AcquisitionState. Two helpers read little-endian words
 * straight from Bytes(), so positions are checked in the buffer itself rather than through the
 * header's own getters. Round-trip tests show that each setter writes only its own bytes and that
 * text fields stay inside their bounds.
 */
#include "files/header_takeover.h"
#include "state/acquisition_state.h"
#include "state/dat_header.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Joins the bytes at at..at+3, low byte first; the top byte is widened to uint32 before the shift
// by 24, so a byte of 0x80 or more cannot shift into an int's sign bit.
std::uint32_t U32At(const SpectrumHeader& h, int at)
{
    const auto& b = h.Bytes();
    return b[size_t(at)] | (b[size_t(at) + 1] << 8) | (b[size_t(at) + 2] << 16) | (std::uint32_t(b[size_t(at) + 3]) << 24);
}

// Low byte first, giving 0..65535, so a stored negative word reads as its unsigned value.
int U16At(const SpectrumHeader& h, int at)
{
    return h.Bytes()[size_t(at)] | (h.Bytes()[size_t(at) + 1] << 8);
}

}  // namespace

TEST(SpectrumHeader, FieldsLandAtTheirOffsetsLittleEndian)
{
    SpectrumHeader h;
    h.StampMakerName();
    h.SetHeaderChannels(4096);
    h.SetCalibMarker(1.0f);
    h.SetHeaderGain(0.5f);
    h.SetHeaderOffset(-2.25f);
    h.SetAcqDate(2014, 1, 31);
    h.SetAcqTime(23, 5, 9);
    h.SetRoiLow(0, 686);
    h.SetRoiHigh(15, 756);
    h.SetRoiColor(3, 0x1234);
    h.SetHeaderPreset(36000);
    h.SetHeaderLive(35982);
    h.SetHeaderReal(0x01020304);
    h.SetDataComment(QStringLiteral("soil"));
    h.SetSampleId(QStringLiteral("S-17"));

    // 21 bytes covers the 20-character maker name and its terminating zero.
    EXPECT_EQ(0, std::memcmp(h.Bytes().data(), "Korvalenti Co., Ltd.", 21));
    const struct {
        const char* field;
        int at;
        int value;
    } words[] = {
        {"HeaderChannels", 54, 4096}, {"AcqYear", 80, 2014},     {"AcqMonth", 82, 1},      {"AcqDay", 84, 31},
        {"AcqHour", 88, 23},          {"AcqMinute", 90, 5},      {"AcqSecond", 92, 9},     {"RoiLowList[0]", 94, 686},
        {"RoiHighList[15]", 324, 756}, {"RoiColorList[3]", 500, 0x1234},
    };
    // Each row reads a 16-bit word at its offset; the 2014 year shows a date part takes the full
    // word, not a two-digit year.
    for (const auto& w : words)
        EXPECT_EQ(w.value, U16At(h, w.at)) << w.field;
    // Floats are compared as raw IEEE-754 single-precision bit patterns, so a setter that stored a
    // scaled or integer value would fail here.
    EXPECT_EQ(0x3F800000u, U32At(h, 64)) << "CalibMarker 1.0";
    EXPECT_EQ(0x3F000000u, U32At(h, 68)) << "HeaderGain 0.5";
    EXPECT_EQ(0xC0100000u, U32At(h, 72)) << "HeaderOffset -2.25";
    // Preset and live are 32-bit words at 704 and 712.
    EXPECT_EQ(36000u, U32At(h, 704)) << "HeaderPreset";
    EXPECT_EQ(35982u, U32At(h, 712)) << "HeaderLive";
    // 0x01020304 has four different bytes; finding 0x04 at 716 shows the least significant byte is
    // stored first.
    EXPECT_EQ(0x04, h.Bytes()[716]) << "HeaderReal, low byte first";
    // Five bytes take in the four letters and their terminating zero.
    EXPECT_EQ(0, std::memcmp(h.Bytes().data() + 774, "soil", 5));
    EXPECT_EQ(0, std::memcmp(h.Bytes().data() + 806, "S-17", 5));

    // The reserved word between day and hour is left alone.
    EXPECT_EQ(0, U16At(h, 86));
}

TEST(SpectrumHeader, UnknownBytesSurviveARoundTrip)
{
    // Byte i gets i*7+3 truncated to 8 bits, so neighbouring bytes always differ and a setter that
    // moved or widened a field would change some of them.
    SpectrumHeader original;
    for (int i = 0; i < SpectrumHeader::Size; ++i)
        original.Bytes()[size_t(i)] = std::uint8_t(i * 7 + 3);

    SpectrumHeader copy;
    copy.Bytes() = original.Bytes();
    // Rewrite every known field with the value it already holds.
    copy.SetHeaderChannels(copy.HeaderChannels());
    copy.SetCalibMarker(copy.CalibMarker());
    copy.SetHeaderGain(copy.HeaderGain());
    copy.SetHeaderPreset(copy.HeaderPreset());
    copy.SetHeaderLive(copy.HeaderLive());
    copy.SetHeaderReal(copy.HeaderReal());
    copy.SetAcqDate(copy.AcqYear(), copy.AcqMonth(), copy.AcqDay());
    copy.SetAcqTime(copy.AcqHour(), copy.AcqMinute(), copy.AcqSecond());
    for (int r = 0; r < RoiCount; ++r) {
        copy.SetRoiLow(r, copy.RoiLow(r));
        copy.SetRoiHigh(r, copy.RoiHigh(r));
        copy.SetRoiColor(r, copy.RoiColor(r));
    }
    // Equality means each getter and setter pair reads and writes the same bytes and leaves every
    // byte outside the known fields as it was.
    EXPECT_EQ(original, copy);

    // Changing one field changes only its bytes.
    copy.SetHeaderLive(-1);
    // Bytes 712..715 are HeaderLive's four; every other byte must still equal the original.
    for (int i = 0; i < SpectrumHeader::Size; ++i) {
        if (i < 712 || i >= 716) {
            EXPECT_EQ(original.Bytes()[size_t(i)], copy.Bytes()[size_t(i)]) << "byte " << i;
        }
    }
}

TEST(SpectrumHeader, LabelsAreCutTo31CharactersAndNeverOverrun)
{
    SpectrumHeader h;
    // Filling with 0xAA shows any byte a setter writes outside its field.
    h.Bytes().fill(0xAA);
    const QString longText(40, QLatin1Char('x'));
    h.SetDataComment(longText);
    h.SetSampleId(QStringLiteral("id"));

    // A 40-character comment is cut to 31 with a zero at 774+31, so the comment occupies 774..805,
    // and since the sample id starts at 806, bytes 773 and 838 must keep 0xAA.
    EXPECT_EQ(QString(31, QLatin1Char('x')), h.DataComment());
    EXPECT_EQ(0, h.Bytes()[774 + 31]) << "terminating zero inside the field";
    EXPECT_EQ(QStringLiteral("id"), h.SampleId());
    EXPECT_EQ(0xAA, h.Bytes()[773]) << "byte before the comment";
    EXPECT_EQ(0xAA, h.Bytes()[838]) << "byte after the sample id";

    // A label read from a file without its zero stops at the field's end.
    h.Bytes().fill('y');
    // With no zero anywhere, the read still stops at the 31 characters of the field.
    EXPECT_EQ(31, h.DataComment().size());
}

TEST(HeaderTakeOver, TimesCalibrationAndRoisBecomeTheStateInForce)
{
    AcquisitionState state;
    state.RoiTable[2].On = 1;
    state.RoiTable[2].Defined = 1;

    SpectrumHeader h;
    h.SetHeaderPreset(6000);
    h.SetHeaderLive(5990);
    h.SetHeaderReal(6000);
    // A marker of 0.0 makes the header's gain and offset the calibration in force and sets
    // CalibValid; the next test shows that 1.0 does not.
    h.SetCalibMarker(0.0f);
    h.SetHeaderGain(0.5f);
    h.SetHeaderOffset(1.5f);
    h.SetRoiLow(2, 100);
    // ROI words are signed 16-bit, so -2 comes back as -2, and 0x8000 becomes 0xFFFF8000 in the
    // 32-bit Color.
    h.SetRoiHigh(2, -2);
    h.SetRoiColor(0, std::int16_t(0x8000));  // green 0x008000 stored in 16 bits
    h.SetRoiColor(1, 0);                       // blue 0xFF0000 keeps nothing of its low half

    // ROI on/off, element names and ChannelCount are left as the state had them.
    TakeOverHeader(h, state);

    EXPECT_EQ(6000, state.PresetTime);
    EXPECT_EQ(5990, state.LiveTime);
    EXPECT_EQ(6000, state.RealTime);
    EXPECT_EQ(1, state.CalibValid);
    EXPECT_FLOAT_EQ(0.5f, state.CalibGain);
    EXPECT_FLOAT_EQ(1.5f, state.CalibOffset);
    EXPECT_EQ(100, state.RoiTable[2].LowCh);
    EXPECT_EQ(-2, state.RoiTable[2].HighCh) << "sign extended";
    EXPECT_EQ(std::int32_t(0xFFFF8000), state.RoiTable[0].Color) << "sign extended colour";
    EXPECT_EQ(0, state.RoiTable[1].Color);
    EXPECT_EQ(1, state.RoiTable[2].On) << "on/off is not part of a header";
    EXPECT_STREQ("Xx-NN", state.RoiTable[2].ElementName.data());
    EXPECT_EQ(2048, state.ChannelCount) << "the channel count is the caller's";
}

// With a marker of 1.0, the header's 9.0 gain and offset are ignored and the state keeps its own
// 2.0 and 3.0.
TEST(HeaderTakeOver, MarkerOfOneKeepsTheCalibrationInForce)
{
    AcquisitionState state;
    state.CalibValid = 1;
    state.CalibGain = 2.0f;
    state.CalibOffset = 3.0f;

    SpectrumHeader h;
    h.SetCalibMarker(1.0f);
    h.SetHeaderGain(9.0f);
    h.SetHeaderOffset(9.0f);
    TakeOverHeader(h, state);

    EXPECT_EQ(1, state.CalibValid);
    EXPECT_FLOAT_EQ(2.0f, state.CalibGain);
    EXPECT_FLOAT_EQ(3.0f, state.CalibOffset);
}
