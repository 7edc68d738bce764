/*
 * Converts between a note's bytes and the editor's UTF-16 units, and turns a change of the
 * editor's text into a splice of the note's bytes. shownCharacterAt() is the one decoder behind
 * editorTextOf(), noteOffsetOf() and editorPositionOf(), so text and positions agree on what each
 * character takes. noteSpliceFor() finds the changed span with editorTextChange(), maps both ends
 * to byte offsets and encodes just the inserted units. The offset functions scan from the start of
 * the note, so their cost grows with the distance.
 */
#include "Quillfen/Planner/NoteTextSplice.h"

#include <algorithm>

namespace quillfen {

namespace {

// One character of the note as the editor shows it: `bytes` of the note, shown as `character`.
struct ShownCharacter {
    // The defaults describe a byte that starts no valid character: it is taken alone, so decoding
    // starts afresh at the next byte.
    std::size_t bytes = 1;
    char32_t character = 0xFFFD;
};

ShownCharacter shownCharacterAt(std::string_view note, std::size_t at)
{
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(note[index]); };
    const unsigned char lead = byte(at);
    // Two bytes become one unit here, while a CR without a LF goes on below and is shown as
    // itself.
    if (lead == '\r' && at + 1 < note.size() && note[at + 1] == '\n') {
        return {2, U'\n'};
    }
    if (lead < 0x80) {
        return {1, lead};
    }
    std::size_t length = 0;
    char32_t character = 0;
    // The least value that needs this length, which rejects overlong forms: C0 80 decodes to 0,
    // below 0x80, so its two bytes show as two U+FFFD.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        character = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        character = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        character = lead & 0x07;
        smallest = 0x10000;
    } else {
        return {};
    }
    if (at + length > note.size()) {
        return {};
    }
    for (std::size_t index = 1; index < length; ++index) {
        if ((byte(at + index) & 0xC0) != 0x80) {
            return {};
        }
        character = (character << 6) | (byte(at + index) & 0x3F);
    }
    if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
        return {};
    }
    return {length, character};
}

qsizetype unitsOf(char32_t character)
{
    return character >= 0x10000 ? 2 : 1;
}

bool isLineBreak(char16_t unit)
{
    // (The editor keeps a line break as U+2029, and Shift+Return as U+2028; it takes U+FDD0 and U+FDD1
    // for line breaks too.)
    return unit == u'\n' || unit == u'\r' || unit == 0x2029 || unit == 0x2028 || unit == 0xFDD0 || unit == 0xFDD1;
}

} // namespace

QString editorTextOf(std::string_view note)
{
    QString text;
    // The byte count is always enough, since no character takes more units than bytes (four bytes
    // give two units).
    text.reserve(static_cast<qsizetype>(note.size()));
    for (std::size_t at = 0; at < note.size();) {
        const ShownCharacter shown = shownCharacterAt(note, at);
        if (shown.character >= 0x10000) {
            text.append(QChar::highSurrogate(shown.character));
            text.append(QChar::lowSurrogate(shown.character));
        } else {
            text.append(QChar(static_cast<char16_t>(shown.character)));
        }
        at += shown.bytes;
    }
    return text;
}

std::size_t noteOffsetOf(std::string_view note, qsizetype position)
{
    std::size_t at = 0;
    for (qsizetype units = 0; at < note.size();) {
        const ShownCharacter shown = shownCharacterAt(note, at);
        units += unitsOf(shown.character);
        // A character is passed only when all its units fit, so a position between two surrogates
        // gives the character's start. In "a\r\nb", position 2 gives byte 3.
        if (units > position) {
            break;
        }
        at += shown.bytes;
    }
    return at;
}

qsizetype editorPositionOf(std::string_view note, std::size_t offset)
{
    qsizetype units = 0;
    for (std::size_t at = 0; at < note.size();) {
        const ShownCharacter shown = shownCharacterAt(note, at);
        // The end of the character is tested before its units are counted, so an offset inside it
        // gives its start. In "a\r\nb", offset 2 gives position 1.
        at += shown.bytes;
        if (at > offset) {
            break;
        }
        units += unitsOf(shown.character);
    }
    return units;
}

bool editorShows(const QString& shown, std::string_view note)
{
    const QString text = editorTextOf(note);
    if (text.size() != shown.size()) {
        return false;
    }
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t a = text[index].unicode();
        const char16_t b = shown[index].unicode();
        if (a != b && !(isLineBreak(a) && isLineBreak(b))) {
            return false;
        }
    }
    return true;
}

std::string noteTextOf(QStringView typed)
{
    QString text = typed.toString();
    for (QChar& unit : text) {
        if (isLineBreak(unit.unicode())) {
            unit = u'\n';
        }
    }
    return text.toStdString();
}

EditorTextChange editorTextChange(const QString& before, const QString& after, qsizetype changedFrom)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) {
        ++prefix;
    }
    if (prefix > 0 && prefix < before.size() && before[prefix].isLowSurrogate()) {
        --prefix; // (the change starts inside a character of two units)
    }
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix: for "aa" and "aaa" the prefix takes 2 units and
    // the suffix none, which leaves one unit inserted at 2.
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    // A suffix that begins with a low surrogate would split a pair, so that unit goes back to the
    // change.
    if (suffix > 0 && before[before.size() - suffix].isLowSurrogate()) {
        --suffix;
    }
    EditorTextChange change{prefix, before.size() - suffix - prefix, after.size() - suffix - prefix};
    // (A deletion or insertion inside a run of alike characters could have been made at any place of
    // the run: the change moves towards where the editor made it.)
    while (changedFrom >= 0 && change.from > changedFrom) {
        // One step left gives the same result when the unit entering the span equals the one
        // leaving it. With "aa" turned into "aaa" and `changedFrom` 0, the insertion moves from 2
        // to 1 to 0.
        const qsizetype at = change.from - 1;
        if (change.inserted == 0 && change.removed > 0 && before[at] == before[at + change.removed]) {
            --change.from;
        } else if (change.removed == 0 && change.inserted > 0 && after[at] == after[at + change.inserted]) {
            --change.from;
        } else {
            break;
        }
    }
    if (change.from > 0 && before[change.from - 1].isHighSurrogate()) {
        ++change.from; // (not inside a character of two units)
    }
    return change;
}

std::optional<NoteSplice> noteSpliceFor(
    std::string_view shownNote, const QString& before, const QString& after, qsizetype changedFrom)
{
    if (before == after) {
        return std::nullopt;
    }
    const EditorTextChange change = editorTextChange(before, after, changedFrom);
    NoteSplice splice;
    // Both ends are mapped in the old note, so a removed line break takes all its bytes: in
    // "a\r\nb", removing the unit at 1 gives offsets 1 and 3, thus 2 bytes.
    splice.at = noteOffsetOf(shownNote, change.from);
    splice.removed = noteOffsetOf(shownNote, change.from + change.removed) - splice.at;
    splice.inserted = noteTextOf(QStringView(after).mid(change.from, change.inserted));
    return splice;
}

bool keepsLineBreaksAt(std::string_view note, std::size_t at, std::size_t insertedBytes)
{
    const auto meet = [&](std::size_t edge) {
        return edge > 0 && edge < note.size() && note[edge - 1] == '\r' && note[edge] == '\n';
    };
    // After a pure deletion both edges are the same place: taking "x" out of "\rx\n" leaves a CR
    // and a LF meeting at 1, and the answer is false.
    return !meet(at) && !meet(at + insertedBytes);
}

} // namespace quillfen
