// The SubRip subtitle reader and writer.

#include "Quillfen/VideoEditor/Model/VideoEditorSRT.h"

#include "Quillfen/VideoEditor/Model/VideoEditorCaptionText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace quillfen::VideoEditorSRT {

namespace {

using videoeditor::firstCodePoint;
using videoeditor::isHorizontalWhiteSpace;

// Reads SubRip bytes into captions and writes captions back as text. Reading checks the size,
// settles the encoding, normalises line ends, gathers lines into blocks, turns each block into a
// cue, then sorts and looks for overlaps; the first failure ends it. Blocks and lines are views
// into one normalised string, which must stay alive and unchanged until the last block is taken.
// Writing only numbers the captions and formats their times. No state is kept between calls.
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC: the top four bits go in the lead byte, then six
        // bits in each byte that follows.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        // The range allowed for the second byte. It is narrowed below for four lead bytes: E0 and
        // F0 raise the lower end to shut out overlong forms, ED lowers the upper end to shut out
        // surrogates, and F4 lowers it to stop at U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 could only begin overlong forms, so they fall through to the rejection, as
        // does a continuation byte found where a lead byte belongs.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // A sequence cut off by the end of the data is refused before its missing bytes are read.
        if (i + extra >= text.size())
            return false;
        if (byte(i + 1) < low || byte(i + 1) > high)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if ((byte(i + k) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// UTF-16 as UTF-8: a leading byte-order mark picks the byte order (and stays, as U+FEFF, for the
// normalising step to drop); without one the bytes are big-endian. None for an odd length or a
// surrogate without its partner.
std::optional<std::string> fromUtf16(std::string_view data)
{
    if (data.size() % 2 != 0)
        return std::nullopt;
    // Only the little-endian mark needs a test, since the bytes FE FF already read as U+FEFF in
    // the default big-endian order.
    const bool littleEndian = data.starts_with("\xFF\xFE");
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<std::uint32_t>(static_cast<unsigned char>(data[i]));
        const auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(data[i + 1]));
        return littleEndian ? (b << 8) | a : (a << 8) | b;
    };
    std::string out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); i += 2) {
        std::uint32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00) {
            if (i + 2 >= data.size())
                return std::nullopt;
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low >= 0xE000)
                return std::nullopt;
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of
            // two then skips the low half, which would otherwise be refused as a lone surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (code >= 0xDC00 && code < 0xE000) {
            return std::nullopt;
        }
        appendUtf8(out, code);
    }
    return out;
}

// Without every U+FEFF, with CR LF and lone CR as LF.
std::string normalized(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Near the end substr returns fewer than three bytes, which simply do not match. On a
        // match the loop's own increment skips the third byte.
        if (text.substr(i, 3) == "\xEF\xBB\xBF") {
            i += 2;
        } else if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The length in bytes of the UTF-8 sequence that starts with `lead`.
std::size_t sequenceLength(char lead)
{
    // Meaningful only for a lead byte; a continuation byte would be counted as 2.
    const auto byte = static_cast<unsigned char>(lead);
    return byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

// `text` without horizontal white space at either end.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isHorizontalWhiteSpace(firstCodePoint(text)))
        text.remove_prefix(sequenceLength(text.front()));
    while (!text.empty()) {
        // Steps back over continuation bytes to the lead byte, so that a multi-byte space is
        // tested and removed whole.
        std::size_t last = text.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80)
            --last;
        if (!isHorizontalWhiteSpace(firstCodePoint(text.substr(last))))
            break;
        text.remove_suffix(text.size() - last);
    }
    return text;
}

// Whether `text` is a whole number of the signed 64-bit range, with an optional sign.
bool isWholeNumber(std::string_view text)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        const bool negative = text.front() == '-';
        text.remove_prefix(1);
        if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        // The magnitude must fit: up to 2^63 for a negative number, 2^63 − 1 otherwise.
        std::uint64_t magnitude = 0;
        // Read as unsigned because the magnitude 2^63, allowed after a minus sign, does not fit a
        // signed 64-bit integer.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
        return error == std::errc() && magnitude <= (negative ? 9223372036854775808ull : 9223372036854775807ull);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The digits were checked above, so only overflow can fail here. A longer run of digits is
    // then not a cue number, and appendCue goes on to read it as the timing line.
    return error == std::errc();
}

// A whole decimal number (an optional sign, digits with an optional fraction and exponent, or a
// hexadecimal "0x" form), finite; none otherwise. Independent of the process locale.
std::optional<double> finiteNumber(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars accepts a minus sign of its own, so without this test "+-5" would read as -5.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    auto format = std::chars_format::general;
    // from_chars takes hexadecimal digits without their "0x", so the prefix is removed here. A
    // bare "0x" stays in the general format and fails on the unread "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        format = std::chars_format::hex;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    // Comparing the end refuses trailing text such as "12abc"; the finite test refuses "inf" and
    // "nan", which from_chars accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

// `text` without the lower-case bold, italic and underline tags.
std::string withoutSimpleTags(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            // The index of the tag's letter, one further on when a slash follows the bracket. Only
            // that letter and an immediate ">" make a tag, so "<B>", "<b >" and "<font>" stay in
            // the text. Output is not scanned again: "<<b>b>" leaves "<b>".
            const std::size_t name = i + 1 + (i + 1 < text.size() && text[i + 1] == '/' ? 1 : 0);
            if (name + 1 < text.size() && (text[name] == 'b' || text[name] == 'i' || text[name] == 'u')
                && text[name + 1] == '>') {
                i = name + 2;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// One block of lines as a cue appended to `cues`, or the failure that ends the read.
std::optional<Failure> appendCue(std::vector<std::string_view> lines, std::vector<VideoEditorCaption>& cues)
{
    // The number is dropped without being compared with the cue's position, so gaps, repeats and
    // missing numbers do no harm.
    if (!lines.empty() && isWholeNumber(trimmed(lines.front())))
        lines.erase(lines.begin());
    if (lines.size() < 2)
        return Failure::invalid;
    const std::string_view timing = lines.front();
    const std::size_t arrow = timing.find("-->");
    // A second arrow on the timing line makes it ambiguous and fails the block. Arrows in the text
    // lines are not looked at.
    if (arrow == std::string_view::npos || timing.find("-->", arrow + 3) != std::string_view::npos)
        return Failure::invalid;
    const auto start = parseTimestamp(timing.substr(0, arrow));
    const auto end = parseTimestamp(timing.substr(arrow + 3));
    // Equal times fail too, so every stored cue has a positive length; the overlap test in parse
    // builds on that.
    if (!start || !end || !(*start < *end))
        return Failure::invalid;
    std::string joined;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (i > 1)
            joined += '\n';
        joined += lines[i];
    }
    std::string text = withoutSimpleTags(joined);
    // Counted after the tags are gone, so they do not use up the limit. The cue count is tested
    // before the append: the 5,000th cue finds 4,999 stored and passes, the next one fails.
    if (videoeditor::graphemeClusters(text).size() > maximumCueCharacters || cues.size() >= maximumCues)
        return Failure::tooLarge;
    cues.push_back({Uuid::random(), *start, *end, std::move(text)});
    return std::nullopt;
}

} // namespace

std::string message(const Failure& failure)
{
    switch (failure.kind) {
    case Failure::tooLarge:
        return "Subtitles are limited to 2 MB, 5,000 cues, and 2,000 characters per cue.";
    case Failure::overlap:
        return "Overlapping subtitle cues are not supported. Adjust their timing before importing.";
    case Failure::invalid:
        break;
    }
    std::string text = "Invalid SRT. Use numbered cues with start --> end timestamps and text.";
    // A cue of 0 means the failure belongs to no single block, as when the encoding is unreadable
    // or no cue was found, and the general sentence stands alone.
    if (failure.cue > 0)
        text += " Cue " + std::to_string(failure.cue) + ", line " + std::to_string(failure.line) + ", cannot be read.";
    return text;
}

std::optional<double> parseTimestamp(std::string_view text)
{
    // A copy, because the commas are replaced in place. The fields below are views into it, so it
    // must outlive them.
    std::string piece(trimmed(text));
    std::replace(piece.begin(), piece.end(), ',', '.');
    std::vector<std::string_view> fields;
    std::string_view rest = piece;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view field = rest.substr(0, colon);
        if (!field.empty())
            fields.push_back(field);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    if (fields.size() != 3)
        return std::nullopt;
    const auto hours = finiteNumber(fields[0]);
    const auto minutes = finiteNumber(fields[1]);
    const auto seconds = finiteNumber(fields[2]);
    if (!hours || !minutes || !seconds || *hours < 0 || *hours > 999 || *minutes < 0 || *minutes >= 60 || *seconds < 0
        || *seconds >= 60)
        return std::nullopt;
    // "00:00:01,500" arrives here as 0, 0 and 1.5 and gives 1.5; "01:02:03,250" gives 3600 + 120 +
    // 3.25 = 3723.25.
    return *hours * 3600 + *minutes * 60 + *seconds;
}

Result<std::vector<VideoEditorCaption>, Failure> parse(std::string_view data)
{
    if (data.size() > maximumBytes)
        return quillfen::Failure<Failure>(Failure::tooLarge);
    std::string text;
    // UTF-8 is tried first. The bytes FE and FF never occur in well-formed UTF-8, so data with a
    // UTF-16 byte-order mark always reaches the second branch.
    if (isUtf8(data)) {
        text = normalized(data);
    } else if (auto wide = fromUtf16(data)) {
        text = normalized(*wide);
    } else {
        return quillfen::Failure<Failure>(Failure::invalid);
    }

    std::vector<VideoEditorCaption> cues;
    std::vector<std::string_view> block;
    std::size_t blocks = 0; // read so far
    std::size_t lineNumber = 0;
    std::size_t blockLine = 0; // where the block being gathered begins
    // The block gathered as a cue, or the failure that names it.
    const auto take = [&]() -> std::optional<Failure> {
        // Counted before the block is read, so a failing block is reported under its own number,
        // from 1.
        ++blocks;
        auto failure = appendCue(std::move(block), cues);
        // The block was moved from, which leaves its contents unspecified; clearing makes it empty
        // for the next lines.
        block.clear();
        // Only an unreadable block gets a place. A tooLarge failure keeps the zeros, and its
        // message names no cue.
        if (failure && failure->kind == Failure::invalid) {
            failure->cue = blocks;
            failure->line = blockLine;
        }
        return failure;
    };
    std::string_view rest = text;
    while (true) {
        const std::size_t feed = rest.find('\n');
        const std::string_view line = rest.substr(0, feed);
        ++lineNumber;
        // Several blank lines in a row, or blank lines at the start, are harmless: a block is
        // taken only if it has lines.
        if (trimmed(line).empty()) {
            if (!block.empty())
                if (auto failure = take())
                    return quillfen::Failure<Failure>(*failure);
        } else {
            if (block.empty())
                blockLine = lineNumber;
            block.push_back(line);
        }
        if (feed == std::string_view::npos)
            break;
        rest.remove_prefix(feed + 1);
    }
    // Takes the last block when the text ends without a line feed after it.
    if (!block.empty())
        if (auto failure = take())
            return quillfen::Failure<Failure>(*failure);
    if (cues.empty())
        return quillfen::Failure<Failure>(Failure::invalid);
    // Sorting must come before the overlap test, which compares neighbours only. That is enough
    // because each cue ends after it starts. Cues of 1 to 3 and 3 to 4 seconds pass, while 1 to 3
    // and 2.9 to 4 fail.
    std::stable_sort(cues.begin(), cues.end(),
        [](const VideoEditorCaption& a, const VideoEditorCaption& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < cues.size(); ++i)
        if (cues[i].start < cues[i - 1].end)
            return quillfen::Failure<Failure>(Failure::overlap);
    return cues;
}

std::string formatTimestamp(double seconds)
{
    // Times past a million hours are written as that many: the caption invariants keep real times far
    // below, and the bound keeps the millisecond count within range.
    constexpr double largest = 3.6e12;
    // The comparison with 0 comes out false for negative times, and the finite test catches NaN
    // and infinity, so llround gets a number it can represent.
    const double time = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, largest) : 0.0;
    // Rounding the whole time before splitting it lets the carry run through: 59.9996 becomes
    // 60,000 ms and prints 00:01:00,000, never 60 seconds.
    const long long ms = std::llround(time * 1000);
    const long long hours = ms / 3'600'000;
    // Minutes and seconds are totals less what the larger unit covers. For 3661.25 seconds, 61
    // minutes less 60 leaves 1, and 3661 seconds less 3660 leaves 1: 01:01:01,250.
    const long long minutes = ms / 60'000 - hours * 60;
    const long long wholeSeconds = ms / 1000 - (ms / 60'000) * 60;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld,%03lld", hours, minutes, wholeSeconds, ms % 1000);
    return buffer;
}

std::string format(const std::vector<VideoEditorCaption>& captions)
{
    std::string out;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        // The empty line goes before each block but the first, so none follows the last.
        if (i > 0)
            out += '\n';
        // The number comes from the position in the list, so captions should already be in the
        // wanted order.
        out += std::to_string(i + 1);
        out += '\n';
        out += formatTimestamp(captions[i].start);
        out += " --> ";
        out += formatTimestamp(captions[i].end);
        out += '\n';
        out += captions[i].text;
        out += '\n';
    }
    return out;
}

} // namespace quillfen::VideoEditorSRT
