#pragma once

#include "Quillfen/Documents/DocumentRecords.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// "Personal/Information.md": the personal facts the user approved for filling forms, as Markdown the
// user may read and edit. The parser accepts exactly what the renderer writes, give or take blank
// lines, the order of a fact's lines, line-end style and the letter case of identities; anything else
// is refused, so that the archive never overwrites text it could not read back.
namespace personalinformation {
inline constexpr std::size_t maximumFacts = 100;
inline constexpr std::size_t maximumLabelLength = 120; // characters
inline constexpr std::size_t maximumValueLength = 1000; // characters
inline constexpr const char* header = "# Personal information\n\nLocal, user-approved form answers. Review sources and "
                                      "freshness before reuse.\nDo not store passwords, PINs, recovery codes, or "
                                      "unnecessary identity numbers.\n\n";
inline constexpr const char* tooLargeMessage
    = "Personal information exceeds 100 KB. Split or shorten the record before using it.";
inline constexpr const char* formatMessage
    = "Personal/Information.md contains text in an unrecognized format. Keep a backup and use the fact headings "
      "shown by Zentrova; this file has not been overwritten.";
inline constexpr const char* headingMessage = "Personal information has an invalid record heading.";
inline constexpr const char* invalidFactMessage
    = "Personal information contains an invalid or duplicate record (maximum 100 facts).";
inline constexpr const char* notUtf8Message
    = "Personal information is not valid UTF-8 text. This file has not been overwritten.";
} // namespace personalinformation

// One fact's five lines: "## <ID>", "Field: ", "Value: ", "Source: ", "Updated: " (ISO 8601, UTC).
std::string personalFactBlock(const DocumentFact& fact);
// The header and every fact's block, an empty line between two blocks.
std::string renderPersonalInformation(const std::vector<DocumentFact>& facts);
// The facts in file order, or the first rule the text breaks.
Result<std::vector<DocumentFact>, DocumentError> parsePersonalInformation(std::string_view text);

} // namespace quillfen
