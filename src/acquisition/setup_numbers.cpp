/*
 * Turns the text of a set-up field into a number. Each Parse function returns no value when the
 * text does not parse, and the matching Not function builds the message the caller shows for that
 * text.
 */
#include "acquisition/setup_numbers.h"

#include <cmath>

std::optional<double> ParseReal(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // "inf" and "nan" parse, but no field can hold them.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString NotARealNumber(const QString& text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

std::optional<int> ParseInteger(const QString& text)
{
    bool ok = false;
    // Base 10 is fixed, so a text such as "0x10" is refused, and so is a number that does not fit
    // an int.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString NotAnInteger(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}
