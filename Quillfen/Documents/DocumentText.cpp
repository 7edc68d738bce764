/*
 * Walks UTF-8 text in two ways. Trimming, splitting and replacing go code point by code point
 * through codePointAt, while the character functions find grapheme boundaries with Qt on a UTF-16
 * copy. Malformed input stops neither: codePointAt reports a bad byte with length 1, so its loops
 * move forward, and the character functions fall back to it. Returned views point into the
 * caller's text, which must outlive them.
 */
#include "Quillfen/Documents/DocumentText.h"

#include <QString>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace quillfen::documenttext {

namespace {

bool isWhiteSpace(char32_t code)
{
    return code == U'\t' || code == U' ' || code == 0xA0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A)
        || code == 0x202F || code == 0x205F || code == 0x3000;
}

bool isWhiteSpaceOrLineBreak(char32_t code)
{
    return isWhiteSpace(code) || isLineBreak(code);
}

// The code point that ends just before `end`, and where it starts.
char32_t codePointBefore(std::string_view text, std::size_t end, std::size_t& start)
{
    // Needs `end` above zero. Steps back over at most three continuation bytes (10xxxxxx), because
    // a sequence has at most four bytes.
    start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    std::size_t length = 0;
    const char32_t code = codePointAt(text, start, length);
    // The sequence found must end exactly at `end`; otherwise the last byte is a stray one and
    // stands alone. For 'a' followed by 0x80 the search lands on 'a', whose length 1 ends too
    // early, so 0x80 is returned.
    if (start + length != end) {
        start = end - 1;
        return static_cast<unsigned char>(text[start]);
    }
    return code;
}

template <typename Predicate> std::string_view trimmed(std::string_view text, Predicate drop)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!drop(codePointAt(text, begin, length)))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    // Stopping at `begin` gives an empty view when everything is dropped, and keeps `end` above
    // zero for codePointBefore.
    while (end > begin) {
        std::size_t start = 0;
        if (!drop(codePointBefore(text, end, start)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace

char32_t codePointAt(std::string_view text, std::size_t index, std::size_t& length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(index);
    // Set before any return, so that a rejected sequence uses up one byte and the caller tries
    // again at the next. `index` must lie inside the text.
    length = 1;
    if (lead < 0x80)
        return lead;
    std::size_t expected = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    // C0 and C1 could only start overlong forms, and leads above F4 would pass U+10FFFF, so they
    // fall through to the stray-byte case.
    if (lead >= 0xC2 && lead <= 0xDF) {
        expected = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        expected = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        expected = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return lead;
    }
    if (index + expected > text.size())
        return lead;
    for (std::size_t i = 1; i < expected; ++i) {
        if ((byte(index + i) & 0xC0) != 0x80)
            return lead;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (byte(index + i) & 0x3F);
    }
    // Refuses what the lead byte alone cannot rule out: overlong forms (E0 80 80 gives 0, below
    // 0x800), surrogates (ED A0 80 gives 0xD800) and values past the last code point.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return lead;
    length = expected;
    return code;
}

bool isValidUtf8(std::string_view text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work when the result is converted to a QString, so this otherwise
    // unread variable must stay for hasError to mean anything. Stateless makes a sequence cut off
    // at the end an error.
    const QString decoded = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

std::vector<std::string_view> characters(std::string_view text)
{
    std::vector<std::string_view> slices;
    if (text.empty())
        return slices;
    // Checked first because fromUtf8 puts U+FFFD in place of bad bytes, and the byte lengths
    // measured below would then no longer match `text`.
    if (!isValidUtf8(text)) {
        // Not text: every code point (or stray byte) stands alone.
        for (std::size_t index = 0; index < text.size();) {
            std::size_t length = 0;
            codePointAt(text, index, length);
            slices.push_back(text.substr(index, length));
            index += length;
        }
        return slices;
    }
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype previous = 0;
    std::size_t offset = 0;
    // Boundaries count UTF-16 units, so each piece is encoded back to UTF-8 to learn its length in
    // bytes. An "e" with a combining U+0301 is two units, three bytes and one slice.
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        const std::size_t bytes
            = static_cast<std::size_t>(QStringView(string).mid(previous, next - previous).toUtf8().size());
        slices.push_back(text.substr(offset, bytes));
        offset += bytes;
        previous = next;
    }
    return slices;
}

std::size_t characterCount(std::string_view text)
{
    if (text.empty())
        return 0;
    // Takes the same fallback as characters(), so that both agree on malformed text; the valid
    // path counts boundaries without building slices.
    if (!isValidUtf8(text))
        return characters(text).size();
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::size_t count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::string firstCharacters(std::string_view text, std::size_t count)
{
    const std::vector<std::string_view> all = characters(text);
    if (all.size() <= count)
        return std::string(text);
    // The slices follow each other from the start of the text, so their sizes add up to the length
    // of the prefix, and the cut never splits a character.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i)
        bytes += all[i].size();
    return std::string(text.substr(0, bytes));
}

std::string_view trimWhiteSpaceAndLineBreaks(std::string_view text)
{
    return trimmed(text, isWhiteSpaceOrLineBreak);
}

std::string_view trimWhiteSpace(std::string_view text)
{
    return trimmed(text, isWhiteSpace);
}

bool isLineBreak(char32_t code)
{
    return (code >= 0x0A && code <= 0x0D) || code == 0x85 || code == 0x2028 || code == 0x2029;
}

std::string replacingLineBreaks(std::string_view text, std::string_view replacement)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        std::size_t length = 0;
        if (isLineBreak(codePointAt(text, index, length)))
            result += replacement;
        else
            result.append(text.substr(index, length));
        index += length;
    }
    return result;
}

std::string removingLineBreaksAnd(std::string_view text, std::string_view ascii)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        std::size_t length = 0;
        const char32_t code = codePointAt(text, index, length);
        // The range test must come before the narrowing to char: U+012C would otherwise shrink to
        // 0x2C and be taken for a comma.
        const bool listed = code < 0x80 && ascii.find(static_cast<char>(code)) != std::string_view::npos;
        if (!isLineBreak(code) && !listed)
            result.append(text.substr(index, length));
        index += length;
    }
    return result;
}

std::vector<std::string_view> splitAtLineBreaks(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t index = 0; index < text.size();) {
        std::size_t length = 0;
        if (isLineBreak(codePointAt(text, index, length))) {
            pieces.push_back(text.substr(start, index - start));
            start = index + length;
        }
        index += length;
    }
    // The rest after the last break is added even when empty, so the result has at least one
    // piece: "" gives one empty piece and "a\n" gives "a" and "".
    pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace quillfen::documenttext
