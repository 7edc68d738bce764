#pragma once

#include <string>

namespace quillfen {

// Whether the chunks of a PNG file stay within the file: every chunk's declared length must fit in
// the bytes that follow its header. The PNG reader allocates a chunk's declared length before reading
// it, so a file of a few bytes claiming a 2 GB text chunk would take 2 GB; such a file is cut short
// or forged and is refused before it reaches the reader. True for a file that is not a PNG (or
// cannot be opened: its reader reports that).
bool pngChunksFitFile(const std::string& path);

// The most memory, in MiB, that the picture reader may take for one decoded picture: forty million
// pixels at eight bytes (16-bit RGBA), the largest picture the program opens at full size.
inline constexpr int largestDecodedPictureMiB = 320;

} // namespace quillfen
