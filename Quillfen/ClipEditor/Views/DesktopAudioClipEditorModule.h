#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Observable.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace quillfen {

namespace clipeditorviews {
class AudioFileDropTarget;
}

class AppModel;
class AudioClipEditorModel;

// The waveform of the card's selected clip: every overview peak as a bar, the trimmed part bright and
// the rest shaded, the two trim handles and the playhead. A drag moves the handle it starts near (16
// points; the start handle first) or else the playhead.
class AudioClipCardWaveform final : public QWidget {
    Q_OBJECT

public:
    enum class DragTarget { selectionStart, selectionEnd, playhead };

    AudioClipCardWaveform(AudioClipEditorModel& editor, const DesktopDashboardPalette& palette, QWidget* parent);

    std::optional<DragTarget> dragTarget() const { return m_dragTarget; }
    // Runs when a drag ends (the card waits for it before it rebuilds, so the drag is not cut off).
    std::function<void()> onDragEnded;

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
// waveform with its trim handles and playhead, plays the preview, switches the fades and exports.
class DesktopAudioClipEditorModule final : public QWidget {
    Q_OBJECT

public:
    DesktopAudioClipEditorModule(
        AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent = nullptr);
    ~DesktopAudioClipEditorModule() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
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
    AudioClipCardWaveform* m_waveform = nullptr;
    ObservationTracking m_tracking;
    bool m_rebuildQueued = false;
    bool m_rebuildAfterDrag = false;
};

// Registers the clip editor's card and its Dera Dovodov page with the dashboard.
void registerAudioClipEditorCards();

} // namespace quillfen
