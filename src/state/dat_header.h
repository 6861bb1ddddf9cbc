#pragma once

#include "state/little_endian.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

// The 1024-byte description of a spectrum: the head of every .dat file and
// the in-memory record of each spectrum slot. The bytes themselves are the
// storage, so bytes the program does not know (written by another program
// or a later version) survive a read and a save untouched.
class SpectrumHeader {
public:
    static constexpr int Size = 1024;
    static constexpr int RoiListLength = 100;  // entries 0..15 are used
    static constexpr int LabelSize = 32;       // 31 characters and a zero

    // Field offsets of the record.
    enum Offset : int {
        MakerNameAt = 0,
        HeaderChannelsAt = 54,
        CalibMarkerAt = 64,
        HeaderGainAt = 68,
        HeaderOffsetAt = 72,
        AcqYearAt = 80,
        AcqMonthAt = 82,
        AcqDayAt = 84,
        AcqHourAt = 88,
        AcqMinuteAt = 90,
        AcqSecondAt = 92,
        RoiLowListAt = 94,
        RoiHighListAt = 294,
        RoiColorListAt = 494,
        HeaderPresetAt = 704,
        HeaderLiveAt = 712,
        HeaderRealAt = 716,
        DataCommentAt = 774,
        SampleIdAt = 806,
    };

    static constexpr char MakerNameText[] = "Korvalenti Co., Ltd.";

    const std::array<std::uint8_t, Size>& Bytes() const { return bytes_; }
    std::array<std::uint8_t, Size>& Bytes() { return bytes_; }

    // The maker text with its terminating zero (21 bytes), written on save.
    void StampMakerName();
    QByteArray MakerName() const;

    std::int16_t HeaderChannels() const { return get<std::int16_t>(HeaderChannelsAt); }
    void SetHeaderChannels(std::int16_t v) { set(HeaderChannelsAt, v); }

    // Exactly 1.0 means "no calibration stored".
    float CalibMarker() const { return get<float>(CalibMarkerAt); }
    void SetCalibMarker(float v) { set(CalibMarkerAt, v); }
    float HeaderGain() const { return get<float>(HeaderGainAt); }
    void SetHeaderGain(float v) { set(HeaderGainAt, v); }
    float HeaderOffset() const { return get<float>(HeaderOffsetAt); }
    void SetHeaderOffset(float v) { set(HeaderOffsetAt, v); }

    std::int16_t AcqYear() const { return get<std::int16_t>(AcqYearAt); }
    std::int16_t AcqMonth() const { return get<std::int16_t>(AcqMonthAt); }
    std::int16_t AcqDay() const { return get<std::int16_t>(AcqDayAt); }
    std::int16_t AcqHour() const { return get<std::int16_t>(AcqHourAt); }
    std::int16_t AcqMinute() const { return get<std::int16_t>(AcqMinuteAt); }
    std::int16_t AcqSecond() const { return get<std::int16_t>(AcqSecondAt); }
    void SetAcqDate(int year, int month, int day);
    void SetAcqTime(int hour, int minute, int second);

    // Entry r of the three ROI lists; r outside 0..99 reads 0 and writes nothing.
    std::int16_t RoiLow(int r) const { return listEntry(RoiLowListAt, r); }
    std::int16_t RoiHigh(int r) const { return listEntry(RoiHighListAt, r); }
    std::int16_t RoiColor(int r) const { return listEntry(RoiColorListAt, r); }
    void SetRoiLow(int r, std::int16_t v) { setListEntry(RoiLowListAt, r, v); }
    void SetRoiHigh(int r, std::int16_t v) { setListEntry(RoiHighListAt, r, v); }
    void SetRoiColor(int r, std::int16_t v) { setListEntry(RoiColorListAt, r, v); }

    std::int32_t HeaderPreset() const { return get<std::int32_t>(HeaderPresetAt); }
    void SetHeaderPreset(std::int32_t v) { set(HeaderPresetAt, v); }
    std::int32_t HeaderLive() const { return get<std::int32_t>(HeaderLiveAt); }
    void SetHeaderLive(std::int32_t v) { set(HeaderLiveAt, v); }
    std::int32_t HeaderReal() const { return get<std::int32_t>(HeaderRealAt); }
    void SetHeaderReal(std::int32_t v) { set(HeaderRealAt, v); }

    // Label texts hold at most 31 characters (Latin-1); longer texts are cut.
    QString DataComment() const { return label(DataCommentAt); }
    void SetDataComment(const QString& text) { setLabel(DataCommentAt, text); }
    QString SampleId() const { return label(SampleIdAt); }
    void SetSampleId(const QString& text) { setLabel(SampleIdAt, text); }

    bool operator==(const SpectrumHeader&) const = default;

private:
    template <typename T> T get(int offset) const { return ReadLittleEndian<T>(bytes_.data() + offset); }
    template <typename T> void set(int offset, T value) { WriteLittleEndian<T>(bytes_.data() + offset, value); }
    std::int16_t listEntry(int listAt, int r) const;
    void setListEntry(int listAt, int r, std::int16_t v);
    QString label(int at) const;
    void setLabel(int at, const QString& text);

    std::array<std::uint8_t, Size> bytes_{};
};
