#include "Quillfen/Documents/DocumentOverviews.h"

#include "Quillfen/Documents/DocumentText.h"

namespace quillfen {

namespace {

std::string reviewLink(const DocumentRecord& record)
{
    return "Items/" + record.id.toString() + "/Review.md";
}

// The header, then one entry per text of every assessment's list, joined by line feeds.
template <typename List>
std::string entryOverview(std::string header, const std::vector<DocumentRecord>& records, List list)
{
    bool first = true;
    for (const DocumentRecord& record : records) {
        if (!record.assessment)
            continue;
        for (const std::string& text : list(*record.assessment)) {
            if (!first)
                header += "\n";
            first = false;
            header += "- " + text + " — [source](" + reviewLink(record) + ")";
        }
    }
    return header;
}

} // namespace

std::string statusLine(const DocumentRecord& record)
{
    std::string line = "- [" + documenttext::replacingLineBreaks(record.filename) + "](" + reviewLink(record) + ") — ";
    line += rawValue(record.status);
    line += "\n";
    return line;
}

std::string statusOverview(const std::vector<DocumentRecord>& records)
{
    std::string text = "# Documents\n\n";
    for (const DocumentRecord& record : records)
        text += statusLine(record);
    return text;
}

std::string scheduleOverview(const std::vector<DocumentRecord>& records)
{
    return entryOverview(
        "# Schedule\n\nDates extracted from documents; verify against the original. No reminders "
        "are sent automatically.\n\n",
        records, [](const DocumentAssessment& assessment) -> const auto& { return assessment.deadlines; });
}

std::string missingInformationOverview(const std::vector<DocumentRecord>& records)
{
    return entryOverview(
        "# Missing information\n\n", records,
        [](const DocumentAssessment& assessment) -> const auto& { return assessment.missingInformation; });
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
    if (documenttext::trimWhiteSpaceAndLineBreaks(extraction.text).empty()) {
        text += "No readable text was found.";
    } else {
        const std::string_view body = extraction.text;
        std::size_t start = 0;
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

std::string extractionFailureReport()
{
    return "# Local document extraction\n\nStatus: Extraction failed. The original remains filed locally.\n\n"
           "Export an unlocked, readable PDF, supported image, or text copy and try again. No AI analysis was "
           "performed by this extraction.\n";
}

} // namespace quillfen
