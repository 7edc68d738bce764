#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace quillfen {

// The project's captions in the inspector column: a menu to import and export SubRip files, and while
// there are captions the burn-in switch, a shift of every cue by a typed offset, and the text, start and
// end of the selected cue with its delete button. Every change is one of the model's caption operations;
// the cue editor writes the cue as last drawn, changed in the one edited field.
class VideoEditorCaptionInspector final : public QWidget {
    Q_OBJECT

public:
    explicit VideoEditorCaptionInspector(const VideoEditorInspectorContext& context, QWidget* parent = nullptr);

    void refresh();

    // Asks for a file and imports it: read off the main thread (at most one byte past the reader's
    // limit), applied only while the project that was open when the file was chosen still is.
    void importSRT();
    void importSRT(const QString& path);
    // Asks where to and writes the captions there as SubRip, whole or not at all.
    void exportSRT();
    void exportSRT(const QString& path);

    // Seconds as the fields show them: three fraction digits in the user's locale.
    static QString secondsText(double seconds);
    static std::optional<double> parseSeconds(const QString& text);

    QToolButton* menuButton() const { return m_menuButton; }
    QAction* importAction() const { return m_import; }
    QAction* exportAction() const { return m_export; }
    QCheckBox* burnIn() const { return m_burnIn; }
    QLineEdit* offsetField() const { return m_offset; }
    QToolButton* applyButton() const { return m_apply; }
    QPlainTextEdit* textField() const { return m_text; }
    QLineEdit* startField() const { return m_start; }
    QLineEdit* endField() const { return m_end; }
    QToolButton* deleteButton() const { return m_delete; }
    QLabel* selectHint() const { return m_hint; }
    QWidget* body() const { return m_body; }
    QWidget* cueEditor() const { return m_cueEditor; }

private:
    VideoEditorModel& editor() const { return m_context.editor; }
    // Writes the selected cue as last drawn with one field changed by `edit`, then redraws.
    template <typename Edit> void writeCue(Edit&& edit);

    VideoEditorInspectorContext m_context;
    double m_pendingOffset = 0;
    std::optional<VideoEditorCaption> m_shownCue;
    // What the text field showed when it last agreed with the cue's text (its raw text): an edit
    // changes only the characters the user edited.
    QString m_shownText;
    QToolButton* m_menuButton = nullptr;
    QAction* m_import = nullptr;
    QAction* m_export = nullptr;
    QWidget* m_body = nullptr;
    QCheckBox* m_burnIn = nullptr;
    QLineEdit* m_offset = nullptr;
    QToolButton* m_apply = nullptr;
    QWidget* m_cueEditor = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
    QToolButton* m_delete = nullptr;
    QLabel* m_hint = nullptr;
};

} // namespace quillfen
