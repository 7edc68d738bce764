#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// A command's reply may end with a line naming an image for the assistant to look at: the marker
// followed at once by a workspace-relative path ("HALVANE_VISUAL_ATTACHMENT:Inspections/a.jpg").
inline constexpr std::string_view visualAttachmentMarker = "HALVANE_VISUAL_ATTACHMENT:";

struct VisualAttachmentMarkerParse {
    std::string text; // the other lines, joined with "\n"
    std::optional<std::string> path; // the rest of the first marker line, untrimmed
};

// Splits `text` into lines at every newline character (line feed, vertical tab, form feed, carriage
// return, next line, line and paragraph separators; each ends a line, so "\r\n" leaves an empty line
// between them), takes out every line that begins with the marker and keeps the path of the first.
VisualAttachmentMarkerParse parseVisualAttachmentMarker(std::string_view text);

} // namespace quillfen
