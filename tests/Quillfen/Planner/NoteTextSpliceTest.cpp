// An editor's change of a note changes only the bytes the user edited: for notes with no-break spaces,
// CR LF and lone CR line breaks, characters of four bytes and bytes that start no character, a
// character typed or deleted at each place of a real text document lands in the note's bytes there,
// every other byte kept.
#include "PlannerTestSupport.h"

#include "Quillfen/Planner/NoteTextSplice.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace quillfen::notetextsplicetest {

namespace {

const char* const notes[] = {
    "Prix\xC2\xA0: 12,50\xC2\xA0\xE2\x82\xAC\r\nTotal\r\n",
    "a\rb\r\n\nc\xE2\x80\xA8"
    "d",
    "smile \xF0\x9F\x98\x80 and \xF0\x9F\x98\x81\r\n",
    "bad \xFF\xFE bytes \xC0\x80 \xED\xA0\x80 cut \xE2\x82",
    "",
};

std::string escaped(const std::string& bytes)
{
    std::string out;
    for (const unsigned char byte : bytes) {
        out += byte >= 0x20 && byte < 0x7F ? std::string(1, static_cast<char>(byte)) : "\\x" + std::to_string(byte);
    }
    return out;
}

// Edits `note` as its editor shows it, by `edit` on a document that shows it (which tells where its
// change began), and returns the note.
template <typename Edit> std::string editedNote(const std::string& note, Edit&& edit)
{
    QTextDocument document;
    document.setPlainText(editorTextOf(note));
    const QString before = document.toRawText();
    int changedFrom = -1;
    (void)document.documentLayout(); // (a document tells its changes once laid out, as an editor's is)
    QObject::connect(
        &document, &QTextDocument::contentsChange, [&](int position, int, int) { changedFrom = position; });
    edit(document);
    std::string result = note;
    if (const std::optional<NoteSplice> splice = noteSpliceFor(note, before, document.toRawText(), changedFrom)) {
        result.replace(splice->at, splice->removed, splice->inserted);
    }
    return result;
}

} // namespace

TEST(NoteTextSplice, AKeyTypedOrDeletedAnywhereChangesOnlyItsPlace)
{
    plannertesting::ensureWidgetApplication();
    for (const std::string note : notes) {
        SCOPED_TRACE(escaped(note));
        QTextDocument shown;
        shown.setPlainText(editorTextOf(note));
        const int positions = shown.characterCount() - 1;
        ASSERT_EQ(editorTextOf(note).size(), positions) << "one editor position for each character shown";
        EXPECT_TRUE(editorShows(shown.toRawText(), note));
        for (QTextCursor walker(&shown);;) {
            const int position = walker.position();
            const std::size_t at = noteOffsetOf(note, position);
            EXPECT_EQ(editorPositionOf(note, at), position);
            std::string typed = note;
            typed.insert(at, "X\xC2\xA0");
            EXPECT_EQ(escaped(editedNote(note,
                          [&](QTextDocument& document) {
                              QTextCursor cursor(&document);
                              cursor.setPosition(position);
                              cursor.insertText(QStringLiteral("X\u00A0"));
                          })),
                escaped(typed))
                << "typed at " << position;
            if (!walker.movePosition(QTextCursor::NextCharacter)) {
                break;
            }
            std::string deleted = note;
            deleted.erase(at, noteOffsetOf(note, walker.position()) - at);
            EXPECT_EQ(escaped(editedNote(note,
                          [&](QTextDocument& document) {
                              QTextCursor cursor(&document);
                              cursor.setPosition(position);
                              cursor.deleteChar();
                          })),
                escaped(deleted))
                << "deleted at " << position;
        }
    }
}

// A line break typed is the note's '\n', whatever the editor keeps it as; a format change is no change.
TEST(NoteTextSplice, NewLineBreaksAreLineFeedsAndAFormatIsNoChange)
{
    plannertesting::ensureWidgetApplication();
    const std::string note = "one\r\ntwo";
    EXPECT_EQ(editedNote(note,
                  [](QTextDocument& document) {
                      QTextCursor cursor(&document);
                      cursor.setPosition(3);
                      cursor.insertText(QStringLiteral("\u2028x"));
                      cursor.insertBlock();
                  }),
        "one\nx\n\r\ntwo");
    EXPECT_EQ(editedNote(note,
                  [](QTextDocument& document) {
                      QTextCursor cursor(&document);
                      cursor.setPosition(0);
                      cursor.setPosition(6, QTextCursor::KeepAnchor);
                      QTextCharFormat bold;
                      bold.setFontWeight(QFont::Bold);
                      cursor.mergeCharFormat(bold);
                  }),
        note);
    EXPECT_FALSE(keepsLineBreaksAt("a\r\nb", 2, 0)) << "a CR and a LF that meet make one line break";
    EXPECT_TRUE(keepsLineBreaksAt("a\r\nb", 1, 2));
}

} // namespace quillfen::notetextsplicetest
