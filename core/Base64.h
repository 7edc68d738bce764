#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// Standard base64 with padding and without line breaks.
std::string base64Encoded(std::string_view bytes);
// Strict base64: the standard alphabet, length a multiple of four, padding only at the end.
std::optional<std::string> base64DecodedStrictly(std::string_view text);

} // namespace quillfen
