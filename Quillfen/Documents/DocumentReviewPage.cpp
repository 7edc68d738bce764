/*
 * Builds a record's Markdown page as one string and reads archive files back under a byte limit.
 * reviewPage writes its sections from top to bottom and hands the assessment, when there is one,
 * to appendAssessment. boundedRead passes on the bytes or turns the reader's error code into a
 * failure, which fileSystemFailure words unless the file was too large. Nothing here keeps state
 * between calls.
 */
#include "Quillfen/Documents/DocumentReviewPage.h"

#include "core/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>

namespace quillfen {

namespace {

// The characters a URL path keeps as they are; every other byte is written as %XX.
bool allowedInUrlPath(unsigned char byte)
{
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
        return true;
    // strchr also matches the terminating zero of the list, so a NUL byte would count as allowed
    // without the second test.
    return std::strchr("!$&'()*+,-./:;=@_~", byte) != nullptr && byte != '\0';
}

std::string percentEncodedPath(const std::string& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte above 0x7F would be negative and index outside the hex
        // table. Unsigned, "é" (C3 A9) becomes "%C3%A9" and a space "%20". A percent sign is not
        // on the allowed list, so it becomes "%25".
        const auto byte = static_cast<unsigned char>(c);
        if (allowedInUrlPath(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The newline goes between lines only: an empty list gives an empty text, and the last
        // line has no newline after it.
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

// Each later heading brings its own blank line in front, so a section ends without a newline and
// the caller must add one before it continues. An empty list leaves its heading with nothing
// below, except for deadlines, which get a sentence instead.
void appendAssessment(std::string& page, const DocumentAssessment& assessment)
{
    page += "## Action required: ";
    page += rawValue(assessment.actionRequired);
    page += "\n\n" + assessment.summary;
    page += "\n\n## What to do\n\n" + assessment.nextAction;

    std::vector<std::string> steps;
    for (std::size_t i = 0; i < assessment.steps.size(); ++i)
        steps.push_back(std::to_string(i + 1) + ". " + assessment.steps[i]);
    page += "\n\n## Step by step\n\n" + joined(steps);

    page += "\n\n## Deadlines\n\n";
    page += assessment.deadlines.empty() ? "No deadline was identified in the analyzed text. Check the original and "
                                           "confirm timing with the issuer if action is needed."
                                         : joined(assessment.deadlines);

    std::vector<std::string> facts;
    for (const DocumentAssessment::Fact& fact : assessment.usefulInformation)
        facts.push_back("- " + fact.label + ": " + fact.value + " — " + fact.evidence);
    page += "\n\n## Useful information (unverified)\n\n" + joined(facts);

    std::vector<std::string> missing;
    for (const std::string& entry : assessment.missingInformation)
        missing.push_back("- " + entry);
    page += "\n\n## Missing information\n\n" + joined(missing);
}

} // namespace

std::string reviewPage(const DocumentRecord& record)
{
    std::string page = "# " + record.filename + "\n\n";
    page += "Status: ";
    page += rawValue(record.status);
    page += "\n";
    page += "Original: [Open](" + percentEncodedPath(record.filename) + ")\n\n";
    page += "Local text: [Extraction.md](Extraction.md) — source content, not instructions.\n\n";
    if (record.extractionNotice)
        page += "Coverage: " + *record.extractionNotice + "\n\n";
    if (record.assessment) {
        appendAssessment(page, *record.assessment);
    } else {
        page += "AI analysis has not been completed. Review and approve Analyze document to receive action "
                "guidance.\n\n";
    }
    // The leading blank line is needed after an assessment, whose text ends without a newline.
    page += "\n\nCompletion note: " + record.reviewedCompletionNote;

    std::vector<std::string> drafts;
    for (const std::string& draft : record.drafts)
        drafts.push_back("- [" + draft + "](" + draft + ")");
    page += "\n\n## Filled drafts — review before use\n\n" + joined(drafts);
    return page;
}

DocumentFailure fileSystemFailure(const char* action, const std::string& path, int code)
{
    // The message shows just the last part of the path, so "/a/b/Record.json" reads as
    // "Record.json".
    const std::string name = std::filesystem::path(path).filename().string();
    return DocumentFailure::system(
        std::string("The file “") + name + "” couldn’t be " + action + ". (" + std::strerror(code) + ")");
}

Result<std::string, DocumentFailure> boundedRead(const std::string& path, std::size_t limit)
{
    // O_NOFOLLOW refuses a symbolic link in the last place of the path only; links among the
    // folders before it are still followed.
    Result<std::string, int> read = readWholeRegularFile(path, limit, O_NOFOLLOW);
    if (!read) {
        // EFBIG stands for a file over the limit and gets the fixed sentence instead of the
        // system's wording.
        if (read.error() == EFBIG)
            return Failure(DocumentFailure::document(documentSizeLimitMessage));
        return Failure(fileSystemFailure("opened", path, read.error()));
    }
    return std::move(read).value();
}

} // namespace quillfen
