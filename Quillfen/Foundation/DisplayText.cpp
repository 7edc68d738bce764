/*
 * Prepares text from outside for display, so that its directional controls stay within the line
 * they stand in. `displayText` takes one of three paths: a field only loses its overrides, a text
 * with nothing to treat comes back unchanged, and the rest is cut at its line ends and rebuilt
 * line by line in `appendLine`. The button and auto-format functions run `displayText` first and
 * escape its result afterwards. The `std::string` overloads decode UTF-8 and forward to the
 * `QStringView` ones. No state is kept between calls.
 */
#include "Quillfen/Foundation/DisplayText.h"

#include <string>
#include <vector>

namespace quillfen {

namespace {

// The numeric order matters: `isDirectionalControl` tests these as two ranges, and `appendLine`
// tells an isolate from an embedding by `>= leftToRightIsolate`.
constexpr char16_t leftToRightEmbedding = 0x202A;
constexpr char16_t rightToLeftEmbedding = 0x202B;
constexpr char16_t popDirectionalFormatting = 0x202C;
constexpr char16_t leftToRightOverride = 0x202D;
constexpr char16_t rightToLeftOverride = 0x202E;
constexpr char16_t leftToRightIsolate = 0x2066;
constexpr char16_t rightToLeftIsolate = 0x2067;
constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;

// "\r\n" counts as two line ends with an empty line between them, for which `appendLine` adds
// nothing.
bool isLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

bool isDirectionalControl(char16_t c)
{
    return (c >= leftToRightEmbedding && c <= rightToLeftOverride)
        || (c >= leftToRightIsolate && c <= popDirectionalIsolate);
}

// Invisible in a title wherever they stand.
bool isInvisibleInTitle(char16_t c)
{
    return c == 0x200B || c == 0x2060 || c == 0xFEFF || c == 0x00AD || c == 0x200E || c == 0x200F || c == 0x061C
        || c == 0x180E;
}

bool isJoinerControl(char16_t c)
{
    return c == 0x200C || c == 0x200D;
}

// Only the classes R and AL count, so a line whose only Arabic characters are Arabic-Indic digits
// (class AN) gives false.
bool hasRightToLeftLetter(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        // A surrogate pair is read as one code point, so that right-to-left letters above U+FFFF
        // are found. The bounds test lets a high surrogate at the very end be looked up by itself.
        const char32_t code = QChar::isHighSurrogate(line[i].unicode()) && i + 1 < line.size()
            ? QChar::surrogateToUcs4(line[i], line[i + 1])
            : line[i].unicode();
        const QChar::Direction direction = QChar::direction(code);
        if (direction == QChar::DirR || direction == QChar::DirAL) {
            return true;
        }
    }
    return false;
}

// One line (no line ends in it), its controls balanced, to `out`.
void appendLine(QStringView line, DisplayTextKind kind, QString& out)
{
    bool needsIsolating = false; // a directional control is kept
    QString shown;
    shown.reserve(line.size() + 4);
    // Overrides are never pushed here, so with nothing else open the pop that follows one finds
    // nothing to close and is dropped too.
    std::vector<char16_t> open; // the embeddings and isolates open, innermost last
    const auto isolatesOpen = [&] {
        for (const char16_t c : open) {
            if (c >= leftToRightIsolate) {
                return true;
            }
        }
        return false;
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line[i].unicode();
        switch (c) {
        case leftToRightOverride:
        case rightToLeftOverride:
            continue;
        case leftToRightEmbedding:
        case rightToLeftEmbedding:
        case leftToRightIsolate:
        case rightToLeftIsolate:
        case firstStrongIsolate:
            open.push_back(c);
            shown += QChar(c);
            needsIsolating = true;
            continue;
        case popDirectionalFormatting:
            // Closes the innermost embedding, never across an isolate.
            if (!open.empty() && open.back() < leftToRightIsolate) {
                open.pop_back();
                shown += QChar(c);
            }
            continue;
        case popDirectionalIsolate:
            // Closes the innermost isolate and the embeddings opened inside it.
            if (isolatesOpen()) {
                // `isolatesOpen` has just shown that an isolate is on the stack, so this loop
                // stops before `open` runs empty. With U+2066, U+202B, U+202A open, a U+2069
                // writes two U+202C and then itself.
                while (open.back() < leftToRightIsolate) {
                    open.pop_back();
                    shown += QChar(popDirectionalFormatting);
                }
                open.pop_back();
                shown += QChar(c);
            }
            continue;
        default:
            break;
        }
        if (kind == DisplayTextKind::title) {
            if (isInvisibleInTitle(c)) {
                continue;
            }
            // A joiner stays only inside a word (an emoji sequence, a Persian word), between two
            // characters that are not spaces.
            if (isJoinerControl(c)) {
                // The index tests come first because the neighbours are read from `line`, not from
                // `shown`. In a run of joiners between two letters only the last is kept, since
                // each earlier one has a joiner after it.
                const bool inside = i > 0 && i + 1 < line.size() && !line[i - 1].isSpace() && !line[i + 1].isSpace()
                    && !isJoinerControl(line[i + 1].unicode()) && !isInvisibleInTitle(line[i + 1].unicode());
                if (!inside) {
                    continue;
                }
            }
        }
        shown += QChar(c);
    }
    // Closes from the innermost outwards: U+2066 and then U+202B left open give U+202C and then
    // U+2069.
    while (!open.empty()) {
        shown += QChar(open.back() < leftToRightIsolate ? popDirectionalFormatting : popDirectionalIsolate);
        open.pop_back();
    }
    // The letters are looked for in `shown`, after the filtering. A line whose only control was an
    // unmatched pop is therefore not wrapped.
    if (needsIsolating || hasRightToLeftLetter(shown)) {
        out += QChar(firstStrongIsolate);
        out += shown;
        out += QChar(popDirectionalIsolate);
    } else {
        out += shown;
    }
}

// May say yes for a text that ends up the same, such as a title with a joiner inside a word;
// `appendLine` makes the real decision. It must cover whatever `appendLine` would alter, or that
// text would skip the treatment.
bool needsChange(QStringView text, DisplayTextKind kind)
{
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        if (isDirectionalControl(c)
            || (kind == DisplayTextKind::title && (isInvisibleInTitle(c) || isJoinerControl(c)))) {
            return true;
        }
    }
    return hasRightToLeftLetter(text);
}

} // namespace

QString displayText(QStringView text, DisplayTextKind kind)
{
    // Embeddings, isolates and pops stay as they are here, balanced or not, and no wrapper is
    // added.
    if (kind == DisplayTextKind::field) {
        QString shown = text.toString();
        shown.remove(QChar(leftToRightOverride));
        shown.remove(QChar(rightToLeftOverride));
        return shown;
    }
    if (!needsChange(text, kind)) {
        return text.toString();
    }
    QString out;
    out.reserve(text.size() + 8);
    qsizetype start = 0;
    // Runs one step past the last character so that a line without a line end is written too:
    // "ab\ncd" gives the slices (0, 2) and (3, 2). The line end itself is copied outside the
    // isolate.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineEnd(text[i].unicode())) {
            appendLine(text.sliced(start, i - start), kind, out);
            if (i < text.size()) {
                out += text[i];
            }
            start = i + 1;
        }
    }
    return out;
}

QString displayText(const std::string& text, DisplayTextKind kind)
{
    return displayText(QString::fromStdString(text), kind);
}

QString displayTextForAutoFormat(QStringView text, DisplayTextKind kind)
{
    QString shown = displayText(text, kind);
    // A text without '<' stays plain and must not be escaped, or its '&' would show as "&amp;".
    if (!shown.contains(QLatin1Char('<'))) {
        return shown;
    }
    QString escaped = shown.toHtmlEscaped();
    // Done after the escaping, which would otherwise turn the "<br>" itself into visible text.
    // "a<b\nc" becomes "a&lt;b<br>c" inside the paragraph.
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<qt><p style=\"white-space:pre-wrap\">") + escaped + QStringLiteral("</p></qt>");
}

QString displayTextForAutoFormat(const std::string& text, DisplayTextKind kind)
{
    return displayTextForAutoFormat(QString::fromStdString(text), kind);
}

QString displayButtonText(QStringView text, DisplayTextKind kind)
{
    // Each '&' is doubled, also one that is already part of a pair: "a&&b" becomes "a&&&&b".
    // Running a text through here twice would therefore show extra marks.
    return displayText(text, kind).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString displayButtonText(const std::string& text, DisplayTextKind kind)
{
    return displayButtonText(QString::fromStdString(text), kind);
}

} // namespace quillfen
