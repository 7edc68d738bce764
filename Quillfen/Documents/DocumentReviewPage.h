#pragma once

#include "Quillfen/Documents/DocumentRecords.h"

#include <cstddef>
#include <string>

namespace quillfen {

// The size limits of the archive's files that are read back, in bytes.
inline constexpr std::size_t documentRecordByteLimit = 200'000;
inline constexpr std::size_t personalInformationByteLimit = 100'000;
inline constexpr const char* documentSizeLimitMessage = "A local document record exceeds its size limit.";

// The Markdown review page of one record ("Review.md" beside its "Record.json"): title, status, links
// to the filed copy and the extraction report, the assistant's guidance, the completion note and the
// filled drafts. Texts from the record are inserted unchanged.
std::string reviewPage(const DocumentRecord& record);

// The content of the regular file at `path` when it holds at most `limit` bytes; never reads more than
// a little over the limit. A file that cannot be opened or read fails with the system's description;
// a larger one with "A local document record exceeds its size limit.". A symbolic link in the last
// place of the path, a folder or a special file is refused as the system refuses it.
Result<std::string, DocumentFailure> boundedRead(const std::string& path, std::size_t limit);

// The text a failure of the file system shows: what was done to which file, and the system's reason.
DocumentFailure fileSystemFailure(const char* action, const std::string& path, int code);

} // namespace quillfen
