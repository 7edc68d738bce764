#pragma once

// How many scans a JPEG file holds, counted from its markers without decoding. A progressive JPEG
// refines the whole picture once per scan, so the scans times the pixels bound the work of decoding
// it; a file can repeat its last scan thousands of times within a few hundred kilobytes.

#include <cstdint>
#include <optional>

namespace quillfen {

// The start-of-scan markers in the JPEG read through `descriptor` (from its start, `bytes` long), once
// more than `stopAfter` are counted no more are looked for; none when it does not begin as a JPEG.
// Markers inside segments (an embedded thumbnail's) and the entropy-coded data are not counted.
std::optional<int> jpegScanCount(int descriptor, std::uintmax_t bytes, int stopAfter);

// The most scans a JPEG of `pixels` is decoded with: at most 500 (the scan limit libjpeg-turbo's
// own API applies), and fewer for a large picture, so that scans times pixels stay within the work of
// 64 scans of 40 megapixels (a real progressive picture has about 10).
int maximumJpegScans(double pixels);

} // namespace quillfen
