#pragma once

#include "Quillfen/Documents/DocumentRecords.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "core/Result.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace quillfen {

// A program of the system that turns a document into plain UTF-8 text on its standard output, reading
// the document on its standard input: no path of the user's reaches its command line.
struct DocumentTextConverter {
    // An absolute path; no search of PATH.
    std::string program;
    std::vector<std::string> arguments;
    // How long one conversion may take before the program is stopped.
    std::chrono::milliseconds timeLimit{30'000};
    // The most output kept: beyond it the program is stopped and the text is cut.
    std::size_t outputLimit = 65'536;

    // catdoc, which reads Word 97-2003 (.doc) and rich-text (.rtf) files: one line per paragraph, UTF-8.
    static DocumentTextConverter catdoc();
};

struct ConvertedDocumentText {
    std::string text;
    // The program wrote more than `outputLimit` bytes: `text` holds the first of them.
    bool cut = false;
};

// Runs `converter` as a child of its own process group with the open regular file `input` (read from
// its start) as its standard input, and collects what it writes. The child is stopped, with anything it
// started, when its time runs out, its output passes the limit or `token` is cancelled; it is always
// waited for. Fails with a sentence the user reads when the program is missing, does not finish in
// time or fails.
Result<ConvertedDocumentText, DocumentFailure> runDocumentTextConverter(
    const DocumentTextConverter& converter, int input, const CancellationToken& token);

} // namespace quillfen
