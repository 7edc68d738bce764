#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

enum class OfficeFormat { wordprocessingML, openDocumentText };

// The name of the archive entry that holds a document's body.
const char* officeBodyEntry(OfficeFormat format);

// The plain text of a document body (Word's "word/document.xml" or OpenDocument's "content.xml"):
// one line per paragraph or heading, tabs and line breaks kept. Reading stops once the text passes
// `stopAfter` bytes. None when the XML is not well formed.
std::optional<std::string> officeDocumentText(std::string_view xml, OfficeFormat format, std::size_t stopAfter);

} // namespace quillfen
