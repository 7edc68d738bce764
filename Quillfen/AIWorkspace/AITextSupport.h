#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillfen {

// Text helpers shared by the assistant's components. All strings are UTF-8; malformed bytes are
// kept as they are wherever the operation does not need to look inside them.

// Whether a code point is white space or a line break (Unicode separators, tab to carriage return, U+0085).
bool isWhitespaceOrNewline(char32_t c);

// The text without white space and line breaks at either end.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);

// The first `count` user-perceived characters of the text.
std::string characterPrefix(std::string_view text, std::size_t count);

// The text in lower case (full Unicode case mapping).
std::string lowercased(std::string_view text);

} // namespace quillfen
