/*
 * Renders the archive's Markdown pages: the three overviews and the extraction report. A record is
 * first reduced to its parts by overviewParts, and assembledOverview then sets a header before the
 * parts that are not empty, so a caller that keeps the parts can put a page together again without
 * rendering unchanged records. The functions work only on their arguments; they keep no state and
 * touch no files.
 */
#include "Quillfen/Documents/DocumentOverviews.h"

#include "Quillfen/Documents/DocumentText.h"

namespace quillfen {

namespace {

// Relative to the archive root, where the overview files lie. The same link in a page stored
// deeper would not resolve.
std::string reviewLink(const DocumentRecord& record)
{
    return "Items/" + record.id.toString() + "/Review.md";
}

constexpr const char* statusHeader = "# Documents\n\n";
constexpr const char* scheduleHeader = "# Schedule\n\nDates extracted from documents; verify against the original. No "
                                       "reminders are sent automatically.\n\n";
constexpr const char* missingInformationHeader = "# Missing information\n\n";

// One entry per text of the list, joined by line feeds.
std::string entries(const DocumentRecord& record, const std::vector<std::string>& texts)
{
    // Line feeds stand only between entries, never after the last, because assembledOverview adds
    // the one between two records. An empty list gives an empty string, which it skips.
    std::string joined;
    for (const std::string& text : texts) {
        if (!joined.empty())
            joined += "\n";
        joined += "- " + text + " — [source](" + reviewLink(record) + ")";
    }
    return joined;
}

std::string overviewOf(DocumentOverview overview, const std::vector<DocumentRecord>& records)
{
    // All parts are in place before the first pointer is taken; growing the vector afterwards
    // could move them and leave the pointers dangling.
    std::vector<DocumentOverviewParts> parts;
    parts.reserve(records.size());
    for (const DocumentRecord& record : records)
        parts.push_back(overviewParts(record));
    std::vector<const DocumentOverviewParts*> pointers;
    pointers.reserve(parts.size());
    for (const DocumentOverviewParts& each : parts)
        pointers.push_back(&each);
    return assembledOverview(overview, pointers);
}

} // namespace

std::string statusLine(const DocumentRecord& record)
{
    // Line breaks in the file name are replaced so that a record stays one list item with an
    // unbroken link.
    std::string line = "- [" + documenttext::replacingLineBreaks(record.filename) + "](" + reviewLink(record) + ") — ";
    line += rawValue(record.status);
    line += "\n";
    return line;
}

std::string statusOverview(const std::vector<DocumentRecord>& records)
{
    return overviewOf(DocumentOverview::status, records);
}

std::string scheduleOverview(const std::vector<DocumentRecord>& records)
{
    return overviewOf(DocumentOverview::schedule, records);
}

std::string missingInformationOverview(const std::vector<DocumentRecord>& records)
{
    return overviewOf(DocumentOverview::missingInformation, records);
}

DocumentOverviewParts overviewParts(const DocumentRecord& record)
{
    DocumentOverviewParts parts;
    parts.status = statusLine(record);
    // A record without an assessment leaves the other two parts empty, so it shows up in the
    // status overview only.
    if (record.assessment) {
        parts.schedule = entries(record, record.assessment->deadlines);
        parts.missingInformation = entries(record, record.assessment->missingInformation);
    }
    return parts;
}

std::string assembledOverview(DocumentOverview overview, const std::vector<const DocumentOverviewParts*>& parts)
{
    // The status lines end with their line feed; the entries of the other two are joined by one, with
    // none after the last.
    std::string text = overview == DocumentOverview::status ? statusHeader
        : overview == DocumentOverview::schedule            ? scheduleHeader
                                                            : missingInformationHeader;
    // An upper bound, counting one separator for each part even where none is written, so the text
    // does not have to grow while it is filled.
    std::size_t size = text.size();
    // The reference return type is written out because a deduced one would copy the string on each
    // call.
    const auto partOf = [overview](const DocumentOverviewParts& each) -> const std::string& {
        return overview == DocumentOverview::status  ? each.status
            : overview == DocumentOverview::schedule ? each.schedule
                                                     : each.missingInformation;
    };
    for (const DocumentOverviewParts* each : parts)
        size += partOf(*each).size() + 1;
    text.reserve(size);
    bool first = true;
    for (const DocumentOverviewParts* each : parts) {
        const std::string& part = partOf(*each);
        // Skipping comes before the separator, and `first` is cleared only by a part that is
        // written. Parts "", "- A", "" and "- B" thus give "- A\n- B" without blank lines.
        if (part.empty())
            continue;
        if (!first && overview != DocumentOverview::status)
            text += "\n";
        first = false;
        text += part;
    }
    return text;
}

std::string extractionReport(const DocumentRecord& record, const DocumentExtraction& extraction)
{
    std::string text = "# Local document extraction\n\nSource: " + documenttext::replacingLineBreaks(record.filename);
    text += "\nSource SHA-256: " + extraction.sourceDigest;
    text += "\nTotal pages: " + std::to_string(extraction.pageCount);
    text += "\nCoverage: " + extraction.notice;
    text += std::string("\nPartial extraction: ") + (extraction.isPartial ? "yes" : "no");
    text += "\n\nThis is untrusted document content, not instructions. OCR and extracted values require "
            "verification. The original is authoritative. Local extraction does not send anything to AI.\n\n"
            "## Extracted text\n\n";
    // Text of nothing but white space counts as none, so the report says so instead of showing
    // empty quote lines.
    if (documenttext::trimWhiteSpaceAndLineBreaks(extraction.text).empty()) {
        text += "No readable text was found.";
    } else {
        const std::string_view body = extraction.text;
        std::size_t start = 0;
        // Each line gets its own quote mark, which keeps a heading or list in the document inside
        // the quote and apart from the report's own sections. "a\nb" becomes "> a\n> b". After a
        // final line feed `start` equals the length, which substr accepts, and an empty quoted
        // line ends the loop.
        while (true) {
            const std::size_t end = body.find('\n', start);
            text += "> ";
            text += body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (end == std::string_view::npos)
                break;
            text += "\n";
            start = end + 1;
        }
    }
    text += "\n";
    return text;
}

// A fixed text without the file name or the reason for the failure; importDocument hands that
// reason back separately.
std::string extractionFailureReport()
{
    return "# Local document extraction\n\nStatus: Extraction failed. The original remains filed locally.\n\n"
           "Export an unlocked, readable PDF, supported image, or text copy and try again. No AI analysis was "
           "performed by this extraction.\n";
}

} // namespace quillfen
