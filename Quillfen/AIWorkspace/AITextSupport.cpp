/*
 * Trims, counts, cuts and lowercases UTF-8 text for callers that hold it as bytes. Trimming walks
 * the bytes with a small decoder and copies out an unchanged slice; the other operations convert
 * to QString, where malformed input becomes U+FFFD. The functions share no state.
 */
#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace quillfen {

namespace {

// Decodes the code point that starts at `i`; a malformed sequence yields U+FFFD and one byte.
char32_t decodeAt(std::string_view text, std::size_t i, std::size_t& length)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t need = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        need = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 3;
        c = lead & 0x07;
    } else {
        length = 1;
        return 0xFFFD;
    }
    // `i + need` is the index of the sequence's last byte, so equality already means it is cut
    // off: E2 80 at the end of a text gives 2 >= 2.
    if (i + need >= text.size()) {
        length = 1;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        // Each continuation byte adds six low bits: E3 80 80 goes 0x3, 0xC0, 0x3000, the
        // ideographic space.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    length = need + 1;
    return c;
}

} // namespace

bool isWhitespaceOrNewline(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trimmingWhitespaceAndNewlines(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last byte that is not white space
    std::size_t i = 0;
    bool seenContent = false;
    while (i < text.size()) {
        std::size_t length = 1;
        const char32_t c = decodeAt(text, i, length);
        if (!isWhitespaceOrNewline(c)) {
            if (!seenContent) {
                begin = i;
                seenContent = true;
            }
            // Moves on with every non-space character, so inner spaces survive: " a b " ends with
            // begin 1 and end 4.
            end = i + length;
        }
        i += length;
    }
    if (!seenContent) {
        return {};
    }
    return std::string(text.substr(begin, end - begin));
}

std::size_t characterCount(std::string_view text)
{
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::size_t count = 0;
    // A letter with its combining accent counts once; empty text gives -1 at once, hence 0.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

std::string characterPrefix(std::string_view text, std::size_t count)
{
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype position = 0;
    for (std::size_t taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        // The text has fewer than `count` characters, so its own bytes go back without the QString
        // round trip.
        if (next == -1) {
            return std::string(text);
        }
        position = next;
    }
    return string.left(position).toStdString();
}

std::string lowercased(std::string_view text)
{
    // The mapping ignores the locale; the byte length may change, so offsets into `text` don't
    // carry over.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

} // namespace quillfen
