#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <optional>

#include "core/Uuid.h"

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QSlider;

namespace quillfen {

class AppModel;
class VideoEditorModel;
class VideoEditorKeyframeGraph;

// The keyframes section of the media editor's clip inspector, following the model's selected clip: a
// keyframe graph for the crop pan (video clips outside audio mode) and one for the speed, the base
// speed's readout and slider while the clip has no speed keyframes, and "Keep audio pitch" while the
// clip plays its own sound. The slider's value is only pending while it is dragged and reaches the
// model once, when the drag ends; a double click returns the speed to normal. Shows nothing while no
// clip is selected. Main thread only.
class VideoEditorKeyframeInspector final : public QWidget {
    Q_OBJECT

public:
    explicit VideoEditorKeyframeInspector(AppModel& model, QWidget* parent = nullptr);
    VideoEditorKeyframeInspector(
        VideoEditorModel& editor, QColor ink, QColor accent, double fontScale, QWidget* parent = nullptr);
    ~VideoEditorKeyframeInspector() override;

    // The clip shown; none while no clip is selected.
    const std::optional<Uuid>& clipID() const { return m_clipID; }
    // The base speed being dragged and not yet committed.
    const std::optional<double>& rateDraft() const { return m_rateDraft; }

    VideoEditorKeyframeGraph* cropPanGraph() const { return m_cropPanGraph; }
    VideoEditorKeyframeGraph* speedGraph() const { return m_speedGraph; }
    QWidget* speedRow() const { return m_speedRow; }
    QLabel* speedReadout() const { return m_speedReadout; }
    QSlider* speedSlider() const { return m_speedSlider; }
    QAbstractButton* pitchSwitch() const { return m_pitchSwitch; }

    // The slider's positions per unit of speed.
    static constexpr int sliderScale = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void showRate();
    void commitRate(double rate);

    VideoEditorModel& m_editor;
    QColor m_ink;
    QColor m_accent;
    std::optional<Uuid> m_clipID;
    std::optional<double> m_rateDraft;
    bool m_showingRate = false;

    QWidget* m_content = nullptr;
    VideoEditorKeyframeGraph* m_cropPanGraph = nullptr;
    VideoEditorKeyframeGraph* m_speedGraph = nullptr;
    QWidget* m_speedRow = nullptr;
    QLabel* m_speedReadout = nullptr;
    QSlider* m_speedSlider = nullptr;
    QAbstractButton* m_pitchSwitch = nullptr;
};

} // namespace quillfen
