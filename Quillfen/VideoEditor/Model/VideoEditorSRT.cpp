// The SubRip subtitle reader.

#include "Quillfen/VideoEditor/Model/VideoEditorSRT.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>

namespace quillfen::VideoEditorSRT {

namespace {

void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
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

// UTF-16 after its byte-order mark, as UTF-8; none for an odd length or a broken surrogate pair.
std::optional<std::string> fromUtf16(std::string_view data, bool bigEndian)
{
    if (data.size() % 2 != 0)
        return std::nullopt;
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(data[i]);
        const auto b = static_cast<unsigned char>(data[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 2) {
        std::uint32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00) {
            if (i + 3 >= data.size())
                return std::nullopt;
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low >= 0xE000)
                return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (code >= 0xDC00 && code < 0xE000) {
            return std::nullopt;
        }
        appendUtf8(out, code);
    }
    return out;
}

// The number of code points of valid UTF-8, or none.
std::optional<std::size_t> utf8Length(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (lead < 0x80)
            extra = 0;
        else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2)
            extra = 1;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2;
        else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4)
            extra = 3;
        else
            return std::nullopt;
        if (i + extra >= text.size())
            return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return std::nullopt;
        i += extra + 1;
    }
    return count;
}

// "HH:MM:SS,mmm" (a full stop also separates the milliseconds) in seconds.
std::optional<double> timestamp(std::string_view text)
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int millis = 0;
    std::size_t pos = 0;
    const auto number = [&](int& out, std::size_t minDigits, std::size_t maxDigits) {
        const std::size_t begin = pos;
        out = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && pos - begin < maxDigits)
            out = out * 10 + (text[pos++] - '0');
        return pos - begin >= minDigits;
    };
    const auto expect = [&](std::string_view separators) {
        if (pos < text.size() && separators.find(text[pos]) != std::string_view::npos) {
            ++pos;
            return true;
        }
        return false;
    };
    if (!number(hours, 1, 3) || !expect(":") || !number(minutes, 2, 2) || !expect(":") || !number(seconds, 2, 2)
        || !expect(",.") || !number(millis, 1, 3) || pos != text.size() || minutes > 59 || seconds > 59)
        return std::nullopt;
    // A fraction of fewer than three digits counts as tenths or hundredths.
    const std::size_t fractionDigits = text.size() - text.find_last_of(",.") - 1;
    return hours * 3600.0 + minutes * 60.0 + seconds + millis / std::pow(10.0, static_cast<double>(fractionDigits));
}

std::string trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

} // namespace

std::string message(Failure failure)
{
    switch (failure) {
    case Failure::tooLarge:
        return "Subtitles are limited to 2 MB, 5,000 cues, and 2,000 characters per cue.";
    case Failure::overlap:
        return "Overlapping subtitle cues are not supported. Adjust their timing before importing.";
    case Failure::invalid:
        break;
    }
    return "Invalid SRT. Use numbered cues with start --> end timestamps and text.";
}

Result<std::vector<VideoEditorCaption>, Failure> parse(std::string_view data)
{
    if (data.size() > maximumBytes)
        return quillfen::Failure<Failure>(Failure::tooLarge);
    std::string text;
    if (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF")) {
        auto converted = fromUtf16(data.substr(2), data[0] == '\xFE');
        if (!converted)
            return quillfen::Failure<Failure>(Failure::invalid);
        text = std::move(*converted);
    } else {
        text = std::string(data.starts_with("\xEF\xBB\xBF") ? data.substr(3) : data);
        if (!utf8Length(text))
            return quillfen::Failure<Failure>(Failure::invalid);
    }
    std::string normalized;
    normalized.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normalized += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            normalized += text[i];
        }
    }

    std::vector<VideoEditorCaption> captions;
    std::vector<std::string> block;
    const auto finishBlock = [&]() -> std::optional<Failure> {
        if (block.empty())
            return std::nullopt;
        std::size_t line = 0;
        if (std::all_of(
                block[0].begin(), block[0].end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            ++line;
        if (line >= block.size())
            return Failure::invalid;
        const std::string& timing = block[line];
        const std::size_t arrow = timing.find("-->");
        if (arrow == std::string::npos)
            return Failure::invalid;
        const std::string startText = trimmed(std::string_view(timing).substr(0, arrow));
        std::string endText = trimmed(std::string_view(timing).substr(arrow + 3));
        // Position settings may follow the end time.
        if (const auto space = endText.find_first_of(" \t"); space != std::string::npos)
            endText.resize(space);
        const auto start = timestamp(startText);
        const auto end = timestamp(endText);
        if (!start || !end || !(*start < *end))
            return Failure::invalid;
        std::string cueText;
        for (std::size_t i = line + 1; i < block.size(); ++i) {
            if (!cueText.empty())
                cueText += '\n';
            cueText += block[i];
        }
        if (*utf8Length(cueText) > maximumCueCharacters)
            return Failure::tooLarge;
        captions.push_back({Uuid::random(), *start, *end, std::move(cueText)});
        if (captions.size() > maximumCues)
            return Failure::tooLarge;
        block.clear();
        return std::nullopt;
    };
    std::istringstream lines(normalized);
    std::string line;
    while (std::getline(lines, line)) {
        if (trimmed(line).empty()) {
            if (auto failure = finishBlock())
                return quillfen::Failure<Failure>(*failure);
            continue;
        }
        block.push_back(line);
    }
    if (auto failure = finishBlock())
        return quillfen::Failure<Failure>(*failure);
    if (captions.empty())
        return quillfen::Failure<Failure>(Failure::invalid);
    std::stable_sort(captions.begin(), captions.end(),
        [](const VideoEditorCaption& a, const VideoEditorCaption& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < captions.size(); ++i)
        if (captions[i].start < captions[i - 1].end)
            return quillfen::Failure<Failure>(Failure::overlap);
    return captions;
}

} // namespace quillfen::VideoEditorSRT
