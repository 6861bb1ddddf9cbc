#pragma once

#include <QString>
#include <optional>

// Numbers typed into the set-up dialogs. Blanks around the number are
// allowed (the dialogs show their numbers right-aligned); anything else
// that is not a decimal number is refused with the conversion error's text.

// A finite real number such as "3600.0", " 1.8" or "1e3".
std::optional<double> ParseReal(const QString& text);
QString NotARealNumber(const QString& text);

// A whole decimal number that fits 32 bits, such as "10" or " -5".
std::optional<int> ParseInteger(const QString& text);
QString NotAnInteger(const QString& text);
