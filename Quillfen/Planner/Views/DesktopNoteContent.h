#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QWidget>

#include <memory>

class QPlainTextEdit;

namespace quillfen {

class AppModel;
class DesktopClickAwayObserver;
class DesktopModuleTitle;
class PlannerIconButton;

// The notepad card's content: the desktop note shown read-only until a click, then edited in place.
// Every change of the editor's text goes straight into `AppModel::desktopNote`, which stores it. The
// note area grows with the text up to `lineLimit` lines.
class DesktopNoteContent final : public QWidget {
    Q_OBJECT

public:
    DesktopNoteContent(
        AppModel& model, const DesktopDashboardPalette& palette, double fontScale, int lineLimit, QWidget* parent);
    ~DesktopNoteContent() override;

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
    // The text the read-only area shows (the note, or the placeholder).
    QString displayedText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();
    void styleEditor();
    double scale() const;

    AppModel& m_model;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    int m_lineLimit;
    bool m_isEditing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    DesktopModuleTitle* m_title = nullptr;
    PlannerIconButton* m_editButton = nullptr;
    QWidget* m_noteArea = nullptr;
    QWidget* m_display = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    DesktopClickAwayObserver* m_clickAway = nullptr;
};

} // namespace quillfen
