#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "core/Uuid.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace quillfen {

class TimelineAudioWaveform;

namespace clipeditorviews {
class AudioFileDropTarget;
}

class AppModel;
class AudioClipEditorModel;
class Clock;
struct AudioTimelineClip;

// The multitrack timeline: the ruler, one lane per track with its clips (title, level and waveform) and
// the playhead. A click in a lane selects the track and moves the playhead there; a clip is selected by
// a click, moved in time by a drag, and moved between tracks, set to a level or removed from its menu.
// Each clip's waveform is drawn from its overview peaks at once and, 0.12 s after its size or trim last
// changed, from peaks read at the times its bars stand for (never while `setActive(false)`).
class AudioTimelineCanvas final : public QWidget {
    Q_OBJECT

public:
    static constexpr double laneHeight = 68;
    static constexpr double rulerHeight = 28;
    static constexpr double padding = 10;

    AudioTimelineCanvas(AudioClipEditorModel& editor, Clock& clock, const DesktopDashboardPalette& palette,
        double fontScale, QWidget* parent);
    ~AudioTimelineCanvas() override;

    void setPointsPerSecond(double pointsPerSecond);
    double pointsPerSecond() const { return m_pointsPerSecond; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // The timeline's shown length: 2 s past the last clip, at least 12 s.
    double displayDuration() const;
    double timelineWidth() const { return displayDuration() * m_pointsPerSecond; }
    // The detailed peaks a clip's waveform last read (empty until then).
    std::vector<float> detailedPeaks(Uuid id) const;
    // The ruler's labels and where they are drawn: each to the right of its tick, the one at the end
    // against the ruler's right end so that it shows whole.
    std::vector<std::pair<QRectF, QString>> rulerLabels() const;
    bool isDraggingClip() const { return m_dragClip.has_value(); }
    // Runs when a clip drag ends (the editor waits for it before it makes new widgets).
    std::function<void()> onDragEnded;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    double laneTop(int track) const;
    QRectF clipRect(const AudioTimelineClip& clip) const;
    std::optional<AudioTimelineClip> clipAt(QPointF point) const;
    void drawClip(QPainter& painter, const AudioTimelineClip& clip, bool selected);
    // The clip's waveform, made at its first drawing.
    TimelineAudioWaveform& waveform(const Uuid& id);

    AudioClipEditorModel& m_editor;
    Clock& m_clock;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    double m_pointsPerSecond = 54;
    bool m_active = true;
    std::map<Uuid, std::unique_ptr<TimelineAudioWaveform>> m_waveforms;
    std::optional<Uuid> m_dragClip;
    std::optional<double> m_dragOrigin;
    QPointF m_pressPoint;
    bool m_dragging = false;
    ObservationTracking m_tracking;
};

// The large editing surface of the clip editor, in its own panel or in Dera Dovodov: the header with the
// track controls, the toolbar (transport, Add Audio, Export Mix, playhead time, zoom), the timeline and
// the inspector of the selected clip (level, fades, Remove, trim sliders).
class AudioClipTimelineEditorView final : public QWidget {
    Q_OBJECT

public:
    AudioClipTimelineEditorView(AppModel& model, bool isFullDesktop, QWidget* parent = nullptr);
    ~AudioClipTimelineEditorView() override;

    AudioTimelineCanvas* canvas() const { return m_canvas; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Makes the widgets for the desktop's appearance and the text size, then shows the editor in them.
    void rebuild();
    // Shows what the editor holds in the widgets there are (made anew only for another appearance or
    // text size).
    void refresh();
    QWidget* header();
    void refreshHeader();
    QWidget* toolbar();
    void refreshToolbar();
    QWidget* timelineArea();
    QWidget* inspector();
    void refreshInspector();
    DesktopDashboardPalette palette() const;
    // Whether a clip drag or a trim slider is under way: widgets due to be made anew then wait for its end.
    bool isInteracting() const;
    void rebuildAfterInteraction();

    AppModel& m_model;
    AudioClipEditorModel& m_editor;
    bool m_isFullDesktop;
    double m_fontScale = 1;
    bool m_builtDark = false;
    double m_pointsPerSecond = 54;
    clipeditorviews::AudioFileDropTarget* m_drop = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QPushButton* m_addTrack = nullptr;
    QToolButton* m_trackMenu = nullptr;
    QLabel* m_clipCount = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_exportMix = nullptr;
    QLabel* m_playheadTime = nullptr;
    QPushButton* m_emptyTimeline = nullptr;
    QScrollArea* m_scroll = nullptr;
    AudioTimelineCanvas* m_canvas = nullptr;
    QLabel* m_feedback = nullptr;
    QWidget* m_inspector = nullptr;
    QLabel* m_clipTitle = nullptr;
    QLabel* m_level = nullptr;
    QPushButton* m_fadeIn = nullptr;
    QPushButton* m_fadeOut = nullptr;
    QLabel* m_inTime = nullptr;
    QLabel* m_outTime = nullptr;
    QSlider* m_inSlider = nullptr;
    QSlider* m_outSlider = nullptr;
    bool m_showingSelection = false;
    ObservationTracking m_tracking;
    bool m_refreshQueued = false;
    bool m_rebuildQueued = false;
    bool m_rebuildAfterDrag = false;
    std::vector<QPointer<QSlider>> m_trimSliders;
    int m_scrollX = 0; // the timeline's scroll position, kept across the making of new widgets
    int m_scrollY = 0;
};

// The editor in the clip editor's own panel, inset 18 points.
class ExpandedAudioClipEditorRoot final : public QWidget {
    Q_OBJECT

public:
    explicit ExpandedAudioClipEditorRoot(AppModel& model, QWidget* parent = nullptr);
};

// The editor in Dera Dovodov, inset 30 points on the palette's surface.
class FullDesktopAudioClipEditorView final : public QWidget {
    Q_OBJECT

public:
    explicit FullDesktopAudioClipEditorView(AppModel& model, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppModel& m_model;
};

} // namespace quillfen
