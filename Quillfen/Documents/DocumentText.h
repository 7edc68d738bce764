#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::documenttext {

// Text rules the documents' files and reply checks share. Texts are UTF-8; "characters" are
// user-perceived characters (extended grapheme clusters).

// The user-perceived characters of `text`, as slices of it, in order.
std::vector<std::string_view> characters(std::string_view text);
std::size_t characterCount(std::string_view text);
// The first `count` characters of `text` (all of it when it is shorter).
std::string firstCharacters(std::string_view text, std::size_t count);

// Whether `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

// Removes white space and line breaks (every Unicode White_Space character) from both ends.
std::string_view trimWhiteSpaceAndLineBreaks(std::string_view text);
// Removes white space other than line breaks (tab and the space separators) from both ends.
std::string_view trimWhiteSpace(std::string_view text);

// Whether `code` breaks a line: U+000A to U+000D, U+0085, U+2028 or U+2029.
bool isLineBreak(char32_t code);
// `text` with every line-break character replaced by one space (a CR LF pair gives two).
std::string replacingLineBreaks(std::string_view text, std::string_view replacement = " ");
// `text` without its line-break characters and the given ASCII characters.
std::string removingLineBreaksAnd(std::string_view text, std::string_view ascii);
// `text` split at every line-break character (a CR LF pair gives an empty piece between).
std::vector<std::string_view> splitAtLineBreaks(std::string_view text);

// The code point that starts at `text[index]` and its length in bytes; a byte that starts no valid
// sequence reads as itself with length 1.
char32_t codePointAt(std::string_view text, std::size_t index, std::size_t& length);

} // namespace quillfen::documenttext
