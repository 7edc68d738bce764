#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// How a note's UTF-8 text and a plain-text editor's text map onto each other, so that an edit made in
// the editor changes only the note's bytes the user edited: every other byte stays as it was, a
// no-break space, a CR LF or a byte that starts no valid character too.
//
// The editor shows each character of the note as itself, CR LF as one line break, and each byte that
// starts no valid UTF-8 character as U+FFFD. One position of the editor is one UTF-16 unit of what it
// shows (its line breaks included).

// The note's text as the editor is to be given it.
QString editorTextOf(std::string_view note);
// Where the editor's `position` in `editorTextOf(note)` falls in `note`, in bytes (its end when past it).
std::size_t noteOffsetOf(std::string_view note, qsizetype position);
// The editor's position of the note's byte `offset` (of the character that holds it when inside one).
qsizetype editorPositionOf(std::string_view note, std::size_t offset);
// Whether the editor's text `shown` (line breaks as the editor keeps them) shows `note`.
bool editorShows(const QString& shown, std::string_view note);
// New text from the editor as the note keeps it: UTF-8, each line break as '\n'.
std::string noteTextOf(QStringView typed);

// Where the editor's text `after` differs from `before`: from the position `from`, `removed` units of
// `before` gave way to `inserted` units of `after` (the shortest such span, whole characters). Where
// the editor told where its change began (`changedFrom`), of the places the change may have been made
// (a character deleted from a run of alike ones: two line breaks, two bytes that start no character),
// the one nearest that.
struct EditorTextChange {
    qsizetype from = 0;
    qsizetype removed = 0;
    qsizetype inserted = 0;
};
EditorTextChange editorTextChange(const QString& before, const QString& after, qsizetype changedFrom = -1);

// The change of `shownNote` (the note's bytes the editor shows) that turns the editor's text `before`
// (showing them) into `after`: the bytes from `at`, `removed` long, give way to `inserted` (the new
// characters only, as `noteTextOf` makes them). None when the texts are the same. `changedFrom` as
// for `editorTextChange`.
struct NoteSplice {
    std::size_t at = 0;
    std::size_t removed = 0;
    std::string inserted;
};
std::optional<NoteSplice> noteSpliceFor(
    std::string_view shownNote, const QString& before, const QString& after, qsizetype changedFrom = -1);

// Whether `note`, in which the bytes from `at` are `insertedBytes` new ones, shows in the editor as its
// parts did: false where a CR and a LF meet at an edge of the new bytes (the editor showed them as two
// line breaks, and a new showing of the note has one).
bool keepsLineBreaksAt(std::string_view note, std::size_t at, std::size_t insertedBytes);

} // namespace quillfen
