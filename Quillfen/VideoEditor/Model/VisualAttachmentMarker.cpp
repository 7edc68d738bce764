/*
 * Walks the reply once, byte by byte, and cuts it at each newline character. Each finished line
 * goes either to the kept text or, when it begins with the marker, out of it.
 */
#include "Quillfen/VideoEditor/Model/VisualAttachmentMarker.h"

namespace quillfen {

namespace {

// The length in bytes of the newline character at `position` of UTF-8 `text`, 0 when there is none.
std::size_t newlineLength(std::string_view text, std::size_t position)
{
    const unsigned char c = static_cast<unsigned char>(text[position]);
    if (c >= 0x0A && c <= 0x0D)
        return 1;
    const std::string_view rest = text.substr(position);
    if (rest.starts_with("\xC2\x85"))
        return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"))
        return 3;
    return 0;
}

} // namespace

VisualAttachmentMarkerParse parseVisualAttachmentMarker(std::string_view text)
{
    VisualAttachmentMarkerParse parse;
    // Remembers that a line was kept, since an empty text cannot tell: with "\na" the empty first
    // line still earns its newline and the text comes back as "\na".
    bool firstKept = true;
    auto take = [&](std::string_view line) {
        if (line.starts_with(visualAttachmentMarker)) {
            if (!parse.path)
                parse.path = std::string(line.substr(visualAttachmentMarker.size()));
            return;
        }
        if (!firstKept)
            parse.text += '\n';
        parse.text += line;
        firstKept = false;
    };
    std::size_t lineStart = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        if (const std::size_t length = newlineLength(text, position)) {
            take(text.substr(lineStart, position - lineStart));
            position += length;
            lineStart = position;
        } else {
            // Single-byte steps are enough: in UTF-8 the later bytes of a character can match
            // neither a control character nor the first byte of a longer newline.
            ++position;
        }
    }
    // What follows the last newline is a line too, even an empty one, so "a\n" keeps its ending
    // and a marker on the last line is found without one.
    take(text.substr(lineStart));
    return parse;
}

} // namespace quillfen
