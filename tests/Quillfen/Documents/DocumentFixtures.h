#pragma once

#include <string>
#include <utility>
#include <vector>

class QImage;

namespace quillfen::documentstesting {

// Fixtures the documents tests make for themselves. The widget application must exist (fonts).

// A PDF written by Qt with a text layer: one page per entry, each line of the entry a line of text.
void writeTextPdf(const std::string& path, const std::vector<std::vector<std::string>>& pages);
// A picture of black text lines on white, as a scanner would give, `width` pixels wide.
QImage scannedText(const std::vector<std::string>& lines, int width = 1600);
// A PDF whose pages are pictures only (no text layer), one page per picture, after a first page with
// `textPage` as its text layer when that is given.
void writeScannedPdf(const std::string& path, const std::vector<QImage>& pages, const std::string& textPage = {});
// A PDF put together from the bodies of its objects (object n is entry n - 1; object 1 is the
// catalog), with a correct cross-reference table.
std::string pdfFile(const std::vector<std::string>& objects);
// The body of a stream object holding `data`.
std::string pdfStream(const std::string& data);
// A ZIP archive of the given entries (deflated).
std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries);
// Runs Python with pypdf on `script`, the file given as its first argument, and returns what it
// printed on its first line.
std::string runPypdf(const std::string& script, const std::string& path);
// The SHA-256 of a file as the system's sha256sum tool gives it.
std::string sha256sum(const std::string& path);

} // namespace quillfen::documentstesting
