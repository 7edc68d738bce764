#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Planner/NoteEditHistory.h"

#include <QWidget>

#include <cstddef>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;

namespace quillfen {

class AppModel;
class DesktopClickAwayObserver;
class DesktopModuleTitle;
class PlannerIconButton;

// The notepad card's content: the desktop note shown read-only until a click, then edited in place.
// Every change of the editor's text goes straight into `AppModel::desktopNote`, which stores it: only
// the bytes the user edited change, every other one stays as it was (a no-break space, a CR LF). The
// note area grows with the text up to `lineLimit` lines. However long the note, the card costs what a
// short one does: the read-only area shows its first lines, and the editor holds at most its first
// `editedNoteBytes` (to a line break where one is near) and no more than `editedLineBytes` of its first
// longer line, the rest kept as it is after what is edited.
// A paste or drop goes into the note itself, and the editor shows it where it holds no more than that.
// Undo and redo (their keys and the editor's menu) follow the note's own history, so that they work
// alike in a note of any length, a paste too.
class DesktopNoteContent final : public QWidget {
    Q_OBJECT

public:
    DesktopNoteContent(
        AppModel& model, const DesktopDashboardPalette& palette, double fontScale, int lineLimit, QWidget* parent);
    ~DesktopNoteContent() override;

    static constexpr std::size_t editedNoteBytes = 64 * 1024;
    // The most the editor holds as changes are made in it (a paste that would make it hold more gives
    // it the new note's start anew).
    static constexpr std::size_t heldNoteBytes = editedNoteBytes + editedNoteBytes / 4;
    // The longest line the editor holds whole: a longer one is edited only up to this many bytes.
    static constexpr std::size_t editedLineBytes = 4 * 1024;

    // Takes the column's new palette and text size in the widgets it has: the text being typed, the
    // editor's focus, cursor and scroll stay.
    void restyle(const DesktopDashboardPalette& palette, double fontScale);
    void beginEditing();
    void endEditing();
    void toggleEditing();
    bool isEditing() const { return m_isEditing; }
    // The note area's height and whether the editor scrolls, for the model's note at the app font scale.
    double noteContentHeight() const;
    bool noteNeedsScrolling() const;
    QPlainTextEdit* editor() const { return m_editor; }
    PlannerIconButton* editButton() const { return m_editButton; }
    // The text the read-only area shows (the note's lead, or the placeholder).
    QString displayedText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The height of the card's lines and of the model's note laid out (the note area shows the lower).
    struct NoteHeights {
        double lines = 0;
        double note = 0;
    };
    NoteHeights noteHeights() const;
    void showState();
    // Gives the editor the note's edited part and forgets the history, the note being new to it.
    void takeNote();
    // Gives the editor the note's edited part (its cursor kept as far as the new text reaches).
    void fillEditor();
    // Takes what the editor's text changed into the note.
    void takeEditorChange();
    // Makes `edit` in the note and shows it in the editor, its cursor after what was put in; false
    // where the note refused it, being full.
    bool applyEdit(const NoteEdit& edit);
    // Stores `note` as the model's note, the editor showing its first `editedBytes`; false where it
    // was refused.
    bool storeNote(std::string note, std::size_t editedBytes);
    // A paste or drop of `text` at the editor's cursor, made in the note.
    void insertIntoNote(const QString& text);
    // Undoes or redoes the note's last step (the editor's keys and menu).
    void undo();
    void redo();
    void styleEditor();
    double scale() const;

    AppModel& m_model;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    int m_lineLimit;
    bool m_isEditing = false;
    // Whether the editor was given the note (at the first edit); whether the card is storing a change
    // of its own, or changing the editor's text itself.
    bool m_editorIsFilled = false;
    bool m_storingNote = false;
    bool m_fillingEditor = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    DesktopModuleTitle* m_title = nullptr;
    PlannerIconButton* m_editButton = nullptr;
    QWidget* m_noteArea = nullptr;
    QWidget* m_display = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_restNotice = nullptr; // that only the start of a long note is edited
    QLabel* m_fullNotice = nullptr; // that the last change was not kept, the note being full
    // While the editor holds the note: how many of its first bytes it shows, and its text as shown.
    std::size_t m_editedBytes = 0;
    QString m_shown;
    qsizetype m_changedFrom = -1; // where the editor's changes not yet taken began, as it told
    NoteEditHistory m_history;
    DesktopClickAwayObserver* m_clickAway = nullptr;
};

} // namespace quillfen
