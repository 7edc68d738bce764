#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/DesktopModuleCardParts.h"
#include "Quillfen/Foundation/Observable.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillfen {

namespace clipeditorviews {
class AudioFileDropTarget;
}

class AppModel;
class AudioClipEditorModel;
class AudioClipCardStatusLabel;

// The waveform of the card's selected clip: every overview peak as a bar, the trimmed part bright and
// the rest shaded, the two trim handles and the playhead. A drag moves the handle it starts near (16
// points; the start handle first) or else the playhead.
class AudioClipCardWaveform final : public QWidget {
    Q_OBJECT

public:
    enum class DragTarget { selectionStart, selectionEnd, playhead };

    AudioClipCardWaveform(AudioClipEditorModel& editor, const DesktopDashboardPalette& palette, QWidget* parent);

    std::optional<DragTarget> dragTarget() const { return m_dragTarget; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragTo(double startX, double x);

    AudioClipEditorModel& m_editor;
    DesktopDashboardPalette m_palette;
    std::optional<DragTarget> m_dragTarget;
    double m_pressX = 0;
    ObservationTracking m_tracking;
};

// The clip editor's dashboard card: imports audio (file chooser or drop), shows the selected clip's
// waveform with its trim handles and playhead, plays the preview, switches the fades and exports. Its
// widgets are made once; each change of the editor shows in them.
class DesktopAudioClipEditorModule final : public QWidget {
    Q_OBJECT

public:
    DesktopAudioClipEditorModule(
        AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent = nullptr);
    ~DesktopAudioClipEditorModule() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    static ExpandableModuleHelps expandableHelps();
    QWidget* header();
    // The ADD, expand and Dera Dovodov buttons, after a stretch.
    void addHeaderControls(QHBoxLayout* layout, QWidget* row);
    QWidget* emptyState();
    QWidget* editorContent();
    QFont font(double size, QFont::Weight weight, bool monospacedDigits = false) const;

    AppModel& m_model;
    AudioClipEditorModel& m_editor;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    clipeditorviews::AudioFileDropTarget* m_drop = nullptr;
    QVBoxLayout* m_layout = nullptr;
    // In a dashboard card, the header's buttons in the card's title row.
    QPointer<QWidget> m_titleRowControls;
    QPushButton* m_addButton = nullptr;
    ExpandableModuleButtons m_headerButtons;
    // Without clips.
    QPushButton* m_emptyState = nullptr;
    QLabel* m_hint = nullptr;
    // With clips.
    QWidget* m_content = nullptr;
    QLabel* m_titleLabel = nullptr;
    AudioClipCardStatusLabel* m_statusLabel = nullptr;
    AudioClipCardWaveform* m_waveform = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_fadeButtons[2] = {nullptr, nullptr};
    QPushButton* m_exportButton = nullptr;
    ObservationTracking m_tracking;
    bool m_refreshQueued = false;
};

// Registers the clip editor's card and its Dera Dovodov page with the dashboard.
void registerAudioClipEditorCards();

} // namespace quillfen
