#pragma once

#include <string>

namespace quillfen {

// What the video editor's caches and kept-open readers key a media file by. An ordinary path is its own
// key. An open file's /proc/self/fd path names a descriptor number, which a later open file can get once
// this one is closed: its key adds the file the descriptor reads (device, inode, size and change times),
// so a frame or peak kept for one file is never shown for another. A descriptor that is not open keys
// as itself with nothing added.
std::string videoEditorMediaIdentity(const std::string& path);

} // namespace quillfen
