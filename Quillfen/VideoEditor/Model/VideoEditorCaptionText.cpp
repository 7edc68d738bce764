// Caption text in user-perceived characters, and the caption shown at a time.

#include "Quillfen/VideoEditor/Model/VideoEditorCaptionText.h"

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillfen {

namespace videoeditor {

// The views point into the caller's text, which must outlive them. Sequence lengths are read from
// lead bytes alone, so the text has to be valid UTF-8.
std::vector<std::string_view> graphemeClusters(std::string_view text)
{
    std::vector<std::string_view> clusters;
    if (text.empty())
        return clusters;
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    // Boundaries come in UTF-16 units; walk the UTF-8 text alongside them.
    std::size_t byte = 0;
    qsizetype unit = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        const std::size_t begin = byte;
        while (unit < next && byte < text.size()) {
            const auto lead = static_cast<unsigned char>(text[byte]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            // A four-byte sequence is a surrogate pair in UTF-16 and counts as two units; anything
            // shorter is one. Without this the byte position would drift from the boundaries after
            // an emoji.
            unit += length == 4 ? 2 : 1;
            byte += length;
        }
        clusters.push_back(text.substr(begin, byte - begin));
    }
    return clusters;
}

bool isHorizontalWhiteSpace(char32_t code)
{
    return code == U'\t' || code == U' ' || code == 0xA0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A)
        || code == 0x202F || code == 0x205F || code == 0x3000;
}

bool isWhiteSpace(char32_t code)
{
    return isHorizontalWhiteSpace(code) || (code >= 0x0A && code <= 0x0D) || code == 0x85 || code == 0x2028
        || code == 0x2029;
}

// Returns 0 for empty text and for a sequence cut short. The bytes C3 A9 give (3 << 6) | 0x29,
// which is 0xE9.
char32_t firstCodePoint(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
    const char32_t lead = byte(0);
    if (lead < 0x80)
        return lead;
    if (lead < 0xE0 && text.size() >= 2)
        return ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
    if (lead < 0xF0 && text.size() >= 3)
        return ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    if (text.size() >= 4)
        return ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    return 0;
}

} // namespace videoeditor

// Needs `captions` sorted by start, as the search is binary. The pointer refers into that vector
// and lasts only as long as its elements stay in place.
const VideoEditorCaption* VideoEditorCaption::caption(double time, const std::vector<VideoEditorCaption>& captions)
{
    const auto after = std::upper_bound(captions.begin(), captions.end(), time,
        [](double t, const VideoEditorCaption& caption) { return t < caption.start; });
    if (after == captions.begin())
        return nullptr;
    // Only the latest caption to have started is considered: with 0 to 10 and 2 to 4, time 5 finds
    // nothing.
    const VideoEditorCaption& candidate = *(after - 1);
    // The end is exclusive, so at a shared boundary the following caption is shown.
    return time < candidate.end ? &candidate : nullptr;
}

} // namespace quillfen
