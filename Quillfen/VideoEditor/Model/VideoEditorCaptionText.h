#pragma once

#include <string_view>
#include <vector>

namespace quillfen::videoeditor {

// The user-perceived characters (extended grapheme clusters) of a UTF-8 text, as slices of it, in
// order. The text must be valid UTF-8.
std::vector<std::string_view> graphemeClusters(std::string_view text);

// Whether a code point is horizontal white space: a space separator (general category Zs) or a tab.
bool isHorizontalWhiteSpace(char32_t code);
// Whether a code point has the Unicode White_Space property (spaces, tabs and line breaks).
bool isWhiteSpace(char32_t code);
// The first code point of a non-empty, valid UTF-8 text.
char32_t firstCodePoint(std::string_view text);

} // namespace quillfen::videoeditor
