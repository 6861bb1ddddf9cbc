#pragma once

#include <clocale>

// Files and results write numbers with a decimal point whatever the user's
// locale: the readers of the field, this program's own included, take no
// other, and a CSV column holding "3598,2" splits in two. The application
// object hands the C library the system locale, so every program sets the
// numbers back to "C" right after making it.
inline void UseCNumbers() { std::setlocale(LC_NUMERIC, "C"); }
