#pragma once

// Numbers in the C library's own form (a full stop before the fraction, no grouping), whatever locale
// the process runs in. The program sets LC_NUMERIC to "C" once its application object is made, but a
// library may change the C locale later; text that a machine reads, or that keeps a full stop in every
// locale, is written and read through these (or std::to_chars and std::from_chars).

#include <cstddef>
#include <string>

namespace quillfen {

// std::snprintf with the numbers of the C locale.
int formatCNumbers(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The same, as a string.
std::string formatCNumbers(const char* format, ...) __attribute__((format(printf, 1, 2)));

// std::strtod with the numbers of the C locale: the decimal number at the start of `text` (after white
// space), `*end` set past it when given.
double readCDouble(const char* text, char** end = nullptr);

} // namespace quillfen
