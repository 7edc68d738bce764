#pragma once

#include "Quillfen/Visualizer/AudioVisualizerDrawing.h"

#include <QWidget>

#include <functional>
#include <vector>

class QTimer;

namespace quillfen {

class AppModel;
class SystemAudioVisualizerService;

// Draws band levels in one of the presets. It keeps a slowly smoothed copy of the levels and a beat
// tracker, both updated on every change of the levels. The presets that follow the levels redraw only
// when they change; the animated ones redraw from a timer at most 30 times a second, which runs only
// while the canvas is visible and the screens are lit (and for the halo only while the sound is not
// silent, so a silent halo stays on its last frame).
class AudioVisualizerCanvas final : public QWidget {
    Q_OBJECT

public:
    // `now`: the wall clock in seconds since 1 January 2001 UTC.
    AudioVisualizerCanvas(std::function<double()> now, QWidget* parent = nullptr);

    static constexpr int frameIntervalMilliseconds = 34;

    void setLevels(const std::vector<double>& levels);
    void setPreset(AudioVisualizerPreset preset);
    void setColors(const AudioVisualizerColors& colors);
    // The colour of grayscale mode alone.
    void setGrayscaleColor(const QColor& color);
    // While the screens are dark nothing is drawn: the animation stops and level changes wait.
    void setScreensAreDark(bool dark);

    AudioVisualizerPreset preset() const { return m_preset; }
    const AudioVisualizerColors& colors() const { return m_colors; }
    const std::vector<double>& clampedLevels() const { return m_clampedLevels; }
    const std::vector<double>& stabilizedLevels() const { return m_stabilizedLevels; }
    const AudioVisualizerBeatTracker& beatTracker() const { return m_beatTracker; }
    bool isAnimating() const;
    // What the canvas draws now, at its size.
    AudioVisualizerFrame frame() const;

    // Shows the service's levels and the model's preset and colour choices with `color` (the host's ink
    // at the opacity it wants) for grayscale; pauses while the model's screens are dark.
    void follow(AppModel& model, SystemAudioVisualizerService& service, QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateMotionState();
    void followTimer();
    void tick();

    std::function<double()> m_now;
    AudioVisualizerPreset m_preset = AudioVisualizerPreset::columns;
    AudioVisualizerColors m_colors;
    std::vector<double> m_clampedLevels{0};
    AudioVisualizerSignal m_rawSignal;
    std::vector<double> m_stabilizedLevels;
    AudioVisualizerBeatTracker m_beatTracker;
    double m_frameTime = 0;
    bool m_screensAreDark = false;
    QTimer* m_timer = nullptr;
};

} // namespace quillfen
