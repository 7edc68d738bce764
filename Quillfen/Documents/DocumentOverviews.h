#pragma once

#include "Quillfen/Documents/DocumentRecords.h"

#include <string>
#include <vector>

namespace quillfen {

// The archive's Markdown files for reading without the program: the three overviews at its root,
// rebuilt from every record (in listing order) after each save, and an item's extraction report.
// Links are relative to the archive's root.

// One line of "STATUS.md": the file name (line breaks as spaces), linked to the review page, and the
// status.
std::string statusLine(const DocumentRecord& record);
std::string statusOverview(const std::vector<DocumentRecord>& records);
// "SCHEDULE.md": every deadline of every assessment, linked to its review page.
std::string scheduleOverview(const std::vector<DocumentRecord>& records);
// "Missing_Info.md": every piece of missing information, linked the same way.
std::string missingInformationOverview(const std::vector<DocumentRecord>& records);

// One record's part of each overview: its status line, and its entries of the schedule and of the
// missing information, each joined by line feeds (empty when it has none).
struct DocumentOverviewParts {
    std::string status;
    std::string schedule;
    std::string missingInformation;
    bool operator==(const DocumentOverviewParts&) const = default;
};
DocumentOverviewParts overviewParts(const DocumentRecord& record);

// An overview put together from the records' parts in listing order, byte for byte what the functions
// above write for those records.
enum class DocumentOverview { status, schedule, missingInformation };
std::string assembledOverview(DocumentOverview overview, const std::vector<const DocumentOverviewParts*>& parts);

// "Extraction.md" after a successful extraction: the source, its digest and coverage, and the text as
// a quoted block marked as untrusted content.
std::string extractionReport(const DocumentRecord& record, const DocumentExtraction& extraction);
// "Extraction.md" after a failed extraction: a fixed text.
std::string extractionFailureReport();

} // namespace quillfen
