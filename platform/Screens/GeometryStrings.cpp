/*
 * Writes points and rectangles as text and reads them back. Writing puts each number through one
 * formatter that yields only finite values. Reading scans for as many numbers as the shape needs
 * and ignores the punctuation, so malformed text gives zeros instead of an error.
 */
#include "platform/Screens/GeometryStrings.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace quillfen {

namespace {

std::string numberText(double value)
{
    if (!std::isfinite(value)) {
        value = 0;
    }
    if (value == 0) {
        value = 0; // no "-0"
    }
    // The shortest form of a double takes at most 24 characters, so the conversion always fits.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the number that starts at `text[position]`, if one does: an optional sign, digits with an
// optional fraction (or a fraction alone), and an optional exponent. Advances `position` past it.
bool readNumber(std::string_view text, std::size_t& position, double& value)
{
    std::size_t index = position;
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    const std::size_t start = index;
    std::size_t digits = 0;
    while (index < text.size() && isDigit(text[index])) {
        ++index;
        ++digits;
    }
    if (index < text.size() && text[index] == '.') {
        ++index;
        while (index < text.size() && isDigit(text[index])) {
            ++index;
            ++digits;
        }
    }
    // A lone sign or "." is no number; `position` is left where it was and the caller must move on
    // itself.
    if (digits == 0) {
        return false;
    }
    if (index < text.size() && (text[index] == 'e' || text[index] == 'E')) {
        std::size_t exponent = index + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        // The exponent is taken only when a digit follows. In "5em" the number is 5 and reading
        // resumes at the "e".
        if (exponent < text.size() && isDigit(text[exponent])) {
            while (exponent < text.size() && isDigit(text[exponent])) {
                ++exponent;
            }
            index = exponent;
        }
    }
    double parsed = 0;
    // Starts after the sign, because from_chars does not accept a leading "+".
    const auto result = std::from_chars(text.data() + start, text.data() + index, parsed);
    if (result.ec != std::errc() || !std::isfinite(parsed)) {
        parsed = 0;
    }
    value = negative ? -parsed : parsed;
    // Turns -0 into 0, as for "-0" or a negative number that was out of range.
    if (value == 0) {
        value = 0;
    }
    position = index;
    return true;
}

template <std::size_t N> std::array<double, N> numbersIn(std::string_view text)
{
    std::array<double, N> numbers{};
    std::size_t found = 0;
    std::size_t position = 0;
    // Stops once N numbers are found, so trailing text is ignored. For N = 4, "{{1, 2}, {3" gives
    // 1, 2, 3, 0.
    while (position < text.size() && found < N) {
        double value = 0;
        if (readNumber(text, position, value)) {
            numbers[found++] = value;
        } else {
            // Steps one character on, which guarantees the loop ends. In "a-5" the "a" is skipped
            // and -5 is read.
            ++position;
        }
    }
    return numbers;
}

} // namespace

std::string stringFromPoint(ScreenPoint point)
{
    return "{" + numberText(point.x) + ", " + numberText(point.y) + "}";
}

std::string stringFromRect(ScreenRect rect)
{
    return "{" + stringFromPoint(rect.origin) + ", {" + numberText(rect.size.width) + ", "
        + numberText(rect.size.height) + "}}";
}

ScreenPoint pointFromString(std::string_view text)
{
    const auto numbers = numbersIn<2>(text);
    return {numbers[0], numbers[1]};
}

ScreenRect rectFromString(std::string_view text)
{
    const auto numbers = numbersIn<4>(text);
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

} // namespace quillfen
