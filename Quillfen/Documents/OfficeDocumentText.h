#pragma once

#include "core/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillfen {

enum class OfficeFormat { wordprocessingML, openDocumentText };

// The name of the archive entry that holds a document's body.
const char* officeBodyEntry(OfficeFormat format);

enum class OfficeTextFailure {
    malformed,
    // Word and OpenDocument bodies declare no document type: one that does may define entities
    // whose references would expand a file of a few kilobytes into gigabytes of text.
    declaresDocumentType,
};

// The plain text of a document body (Word's "word/document.xml" or OpenDocument's "content.xml"):
// one line per paragraph or heading, tabs and line breaks kept. Reading stops once the text passes
// `stopAfter` bytes. Fails when the XML is not well formed or declares a document type (before any
// entity of it is expanded).
Result<std::string, OfficeTextFailure> officeDocumentText(
    std::string_view xml, OfficeFormat format, std::size_t stopAfter);

} // namespace quillfen
