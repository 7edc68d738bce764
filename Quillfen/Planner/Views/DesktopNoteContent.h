#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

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
// Every change of the editor's text goes straight into `AppModel::desktopNote`, which stores it. The
// note area grows with the text up to `lineLimit` lines. However long the note, the card costs what a
// short one does: the read-only area shows its first lines, and the editor holds at most its first
// `editedNoteBytes` (to a line break where one is near) and no more than `editedLineBytes` of its first
// longer line, the rest kept as it is after what is edited.
// A paste or drop that would make the editor hold more goes into the note itself.
class DesktopNoteContent final : public QWidget {
    Q_OBJECT

public:
    DesktopNoteContent(
        AppModel& model, const DesktopDashboardPalette& palette, double fontScale, int lineLimit, QWidget* parent);
    ~DesktopNoteContent() override;

    static constexpr std::size_t editedNoteBytes = 64 * 1024;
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
    // Gives the editor the note's edited part, where it does not hold it already.
    void fillEditor();
    // A paste or drop of `text` at the editor's cursor, taken into the note where the editor would hold
    // more than the edited part may be; false where the editor takes it itself.
    bool insertIntoLongNote(const QString& text);
    void styleEditor();
    double scale() const;

    AppModel& m_model;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    int m_lineLimit;
    bool m_isEditing = false;
    // Whether the editor was given the note (at the first edit), and whether the model's note is the
    // editor's own text (a change typed there).
    bool m_editorIsFilled = false;
    bool m_editorHoldsNote = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    DesktopModuleTitle* m_title = nullptr;
    PlannerIconButton* m_editButton = nullptr;
    QWidget* m_noteArea = nullptr;
    QWidget* m_display = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_restNotice = nullptr; // that only the start of a long note is edited
    QLabel* m_fullNotice = nullptr; // that the last change was not kept, the note being full
    std::string m_uneditedRest; // the note after the editor's text, while the editor holds it
    DesktopClickAwayObserver* m_clickAway = nullptr;
};

} // namespace quillfen
