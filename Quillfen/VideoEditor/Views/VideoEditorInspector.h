#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Uuid.h"

#include <QWidget>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quillfen {

class AppModel;
class VideoEditorCaptionInspector;
class VideoEditorClipInspector;
class VideoEditorTextInspector;
class VideoEditorWorkbenchState;

// The media editor's inspector column: the open project's name, its statistics (clips of each kind,
// tracks, length, crop), frame rate and captions, then the settings of what is selected on the timeline
// (a text overlay, a media clip, or a line asking for a selection), and the viewer's gesture hint. In
// audio mode the video-only rows are left out and only clips with sound are shown. Every edit goes
// through the editor's operations; the column follows the editor, the workbench's shared state and
// the desktop's appearance. Main thread only.
class VideoEditorInspector final : public QWidget {
    Q_OBJECT

public:
    VideoEditorInspector(AppModel& model, VideoEditorWorkbenchState& state, QWidget* parent = nullptr);

    QLineEdit* projectNameField() const { return m_projectName; }
    QComboBox* frameRateMenu() const { return m_frameRate; }
    // The value of the statistic row labelled `label` ("VIDEO", "AUDIO", "TEXT", "TRACKS", "LENGTH",
    // "CROP"); none when the row is not shown.
    std::optional<QString> statistic(const QString& label) const;
    // The selected item's settings, whichever is shown (none for the placeholder).
    VideoEditorClipInspector* clipInspector() const { return m_clipInspector; }
    VideoEditorTextInspector* textInspector() const { return m_textInspector; }
    QLabel* placeholder() const { return m_placeholder; }
    // The captions' settings, below the frame rate (video mode only).
    QVBoxLayout* captionInspectorSlot() const { return m_captionInspectorSlot; }
    VideoEditorCaptionInspector* captionInspector() const { return m_captionInspector; }

    // The widget of the selected item's settings (null for the placeholder).
    QWidget* selectionArea() const { return m_selection; }

signals:
    // Another clip or text overlay was selected and its settings now stand in `selection`: the column
    // that holds the inspector brings them into view.
    void selectionShown(QWidget* selection);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What decides which widgets the selected-item area holds.
    struct SelectionShape {
        enum class Kind { placeholder, text, clip } kind = Kind::placeholder;
        Uuid id;
        bool audioMode = false;
        bool audioPage = false;
        bool pageSwitch = false;
        bool linked = false;
        bool operator==(const SelectionShape&) const = default;
    };

    void build();
    void refresh();
    SelectionShape selectionShape() const;
    void rebuildSelection(const SelectionShape& shape);
    void setProjectNameFocused(bool focused);
    void fitProjectNameRow();

    AppModel& m_model;
    VideoEditorWorkbenchState& m_state;
    QWidget* m_content = nullptr;
    QLineEdit* m_projectName = nullptr;
    QBoxLayout* m_nameRow = nullptr;
    QWidget* m_nameLabel = nullptr;
    QComboBox* m_frameRate = nullptr;
    std::map<QString, QWidget*> m_statisticRows;
    std::vector<QWidget*> m_videoOnly;
    QVBoxLayout* m_captionInspectorSlot = nullptr;
    VideoEditorCaptionInspector* m_captionInspector = nullptr;
    QVBoxLayout* m_selectionArea = nullptr;
    QWidget* m_selection = nullptr;
    std::optional<SelectionShape> m_shape;
    VideoEditorClipInspector* m_clipInspector = nullptr;
    VideoEditorTextInspector* m_textInspector = nullptr;
    QLabel* m_placeholder = nullptr;
};

} // namespace quillfen
