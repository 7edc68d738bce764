#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "core/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// SubRip subtitles: the reader and the writer of cue blocks ("1", "00:00:01,500 --> 00:00:03,250", the
// text lines, an empty line). Both are pure functions of their input and may run on any thread.
namespace VideoEditorSRT {

// What stopped a read, and for a cue that could not be read, which one: its place among the file's
// cues (counted from 1) and the line it begins on. Failures compare by their kind.
struct Failure {
    enum Kind { invalid, tooLarge, overlap };
    Kind kind = invalid;
    std::size_t cue = 0; // 0: no one cue
    std::size_t line = 0;

    Failure() = default;
    Failure(Kind k) // NOLINT: a kind reads naturally where a failure is expected
        : kind(k)
    {
    }
    bool operator==(const Failure& other) const { return kind == other.kind; }
};
// The message shown for a failure; an unreadable cue is named after it ("Cue 37, line 145, cannot be
// read.").
std::string message(const Failure& failure);

constexpr std::size_t maximumBytes = 2'000'000;
constexpr std::size_t maximumCues = 5'000;
constexpr std::size_t maximumCueCharacters = 2'000;

// The cues of a SubRip file's bytes, sorted by start, each with a new id; nothing partial.
// The bytes are read as UTF-8, else as UTF-16 (its byte-order mark honoured, big-endian without one);
// every U+FEFF is dropped and CR LF and lone CR become LF. Lines empty but for spaces and tabs end a
// block. In a block an optional first line holding a whole number (sign allowed) is dropped; the next
// must be "start --> end" with start < end, and at least one text line must follow; "<b>", "<i>",
// "<u>" and their closing tags are removed from the text. Failures, the first one deciding:
// `tooLarge` beyond 2,000,000 bytes (before anything is decoded); `invalid` for bytes that are
// neither UTF-8 nor UTF-16; per block in file order `invalid` for a block that cannot be read and
// `tooLarge` for a text over 2,000 characters or a 5,001st cue; `invalid` when no cue was read; last,
// `overlap` when, in start order, a cue starts before the previous one ends (touching is fine).
Result<std::vector<VideoEditorCaption>, Failure> parse(std::string_view data);

// The SubRip text of `captions` in the order given: per caption its number from 1, "start --> end",
// its text unchanged and a line feed; blocks separated by one empty line, no CR, no empty line at the
// end; the empty string for no captions. Neither sorts nor validates.
std::string format(const std::vector<VideoEditorCaption>& captions);

// "H:M:S" in seconds: spaces and tabs around it trimmed, commas read as decimal points, empty fields
// between colons skipped; exactly three fields, each a whole finite decimal number, hours 0...999,
// minutes and seconds 0 up to 60. None otherwise.
std::optional<double> parseTimestamp(std::string_view text);
// Seconds as "HH:MM:SS,mmm" (hours take more digits past 99), rounded to the nearest millisecond,
// halves away from zero; a negative or non-finite time is written as 0.
std::string formatTimestamp(double seconds);

} // namespace VideoEditorSRT

} // namespace quillfen
