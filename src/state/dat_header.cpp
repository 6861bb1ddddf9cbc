/*
 * Implements the spectrum header's out-of-line accessors: the maker text, the acquisition date and
 * time, the three ROI lists and the two fixed-size labels, each reading or writing the raw record
 * bytes at its offset.
 */
#include "state/dat_header.h"

#include <algorithm>
#include <cstring>

void SpectrumHeader::StampMakerName()
{
    // The copy takes the literal's zero as well, so the field ends in a terminator.
    static_assert(sizeof(MakerNameText) == 21);
    std::memcpy(bytes_.data() + MakerNameAt, MakerNameText, sizeof(MakerNameText));
}

QByteArray SpectrumHeader::MakerName() const
{
    const auto* p = reinterpret_cast<const char*>(bytes_.data() + MakerNameAt);
    // strnlen stops at the zero or after 21 bytes, so a field stored without its zero still yields
    // at most 21 characters.
    return QByteArray(p, int(strnlen(p, sizeof(MakerNameText))));
}

void SpectrumHeader::SetAcqDate(int year, int month, int day)
{
    set(AcqYearAt, std::int16_t(year));
    set(AcqMonthAt, std::int16_t(month));
    set(AcqDayAt, std::int16_t(day));
}

void SpectrumHeader::SetAcqTime(int hour, int minute, int second)
{
    set(AcqHourAt, std::int16_t(hour));
    set(AcqMinuteAt, std::int16_t(minute));
    set(AcqSecondAt, std::int16_t(second));
}

std::int16_t SpectrumHeader::listEntry(int listAt, int r) const
{
    if (r < 0 || r >= RoiListLength)
        return 0;
    // Entries are two bytes each: entry 3 of the low list sits at 94 + 2·3 = 100.
    return get<std::int16_t>(listAt + 2 * r);
}

void SpectrumHeader::setListEntry(int listAt, int r, std::int16_t v)
{
    if (r < 0 || r >= RoiListLength)
        return;
    set(listAt + 2 * r, v);
}

QString SpectrumHeader::label(int at) const
{
    const auto* p = reinterpret_cast<const char*>(bytes_.data() + at);
    // A file may carry a label without its zero; never read past the field.
    return QString::fromLatin1(p, int(strnlen(p, LabelSize - 1)));
}

void SpectrumHeader::setLabel(int at, const QString& text)
{
    const QByteArray latin = text.left(LabelSize - 1).toLatin1();
    std::uint8_t* field = bytes_.data() + at;
    // The whole 32-byte field is zeroed first, so a shorter text leaves nothing of the old one and
    // byte 31 stays zero.
    std::fill(field, field + LabelSize, std::uint8_t(0));
    std::memcpy(field, latin.constData(), size_t(std::min<qsizetype>(latin.size(), LabelSize - 1)));
}
