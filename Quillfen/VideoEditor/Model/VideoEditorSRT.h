#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "core/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// The SubRip subtitle reader: numbered cues of "HH:MM:SS,mmm --> HH:MM:SS,mmm" and their text lines.
namespace VideoEditorSRT {

enum class Failure { invalid, tooLarge, overlap };
// The message shown for a failure.
std::string message(Failure failure);

constexpr std::size_t maximumBytes = 2'000'000;
constexpr std::size_t maximumCues = 5'000;
constexpr std::size_t maximumCueCharacters = 2'000;

// The cues of an SRT file's bytes (UTF-8, or UTF-16 with its byte-order mark), sorted by start, each
// with a new id. `tooLarge` beyond 2,000,000 bytes, 5,000 cues or 2,000 characters in a cue;
// `invalid` for text that is not UTF-8 or UTF-16, a cue that cannot be read or no cue at all;
// `overlap` when a cue starts before the previous one ends.
Result<std::vector<VideoEditorCaption>, Failure> parse(std::string_view data);

} // namespace VideoEditorSRT

} // namespace quillfen
