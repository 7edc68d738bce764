#pragma once

#include "Quillfen/Wallpapers/AnimatedWallpaperRenderer.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace quillfen {

class AnimatedWallpaperRenderState;
class SystemAudioVisualizerService;

// One screen's animated wallpaper. While its state is active (and motion is not reduced, and a
// generated scene moves at all) it redraws at most 30 times a second, and no oftener than keeps its
// drawing within a small share of one core (`frameBudget`): a frame that took d seconds to draw is
// followed by the next after d / `frameBudget` at the least, so a full screen of a heavy scene moves
// at a few frames a second; otherwise it draws one still frame and its timer stands still. The audio
// focus fractal reads the visualizer's levels while active.
class AnimatedWallpaperView final : public QWidget {
    Q_OBJECT

public:
    // `now`: the current time in seconds since 2001-01-01 00:00:00 UTC.
    AnimatedWallpaperView(AnimatedWallpaperRenderState& state, SystemAudioVisualizerService* visualizer,
        std::function<double()> now, QWidget* parent = nullptr);

    static constexpr int frameInterval = 33; // ms: at most 30 frames a second
    static constexpr int longestFrameInterval = 500; // ms: at least 2 frames a second
    static constexpr double frameBudget = 0.03; // the share of a core the drawing may take

    // The pause between frames after frames that took `drawSeconds` each to draw, in milliseconds.
    static int frameIntervalAfter(double drawSeconds);
    int currentFrameInterval() const { return m_timer.interval(); }

    void setReducesMotion(bool reduces);
    bool isAnimating() const;
    bool isTimerRunning() const { return m_timer.isActive(); }
    // The date the next frame is drawn for; none for the still frame.
    AnimatedWallpaperRenderer::FrameDate frameDate() const;
    int paintCount() const { return m_paintCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The window's own pixels where `painter`, the window's, draws straight into them unscaled; null
    // otherwise.
    QImage* windowPixels(QPainter& painter);
    void paintFrame(QPaintEvent* event);
    void stateChanged();
    void updateTimer();

    AnimatedWallpaperRenderState& m_state;
    QPointer<SystemAudioVisualizerService> m_visualizer;
    std::function<double()> m_now;
    QTimer m_timer;
    QImage m_frame; // the last frame drawn where it is copied onto the window, reused for the next
    bool m_reducesMotion = false;
    int m_paintCount = 0;
    double m_drawSeconds = 0; // the drawing time of the last frames, smoothed
};

// Seconds since 2001-01-01 00:00:00 UTC by the system clock.
double secondsSinceReferenceDate();

} // namespace quillfen
