#pragma once

#include "Quillfen/Foundation/TaskHandle.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillfen {

class Clock;

// The process-wide request to release a captured pointer ("HalvaneDJDeckReleaseTrackpad"): posted by
// the deck's panel controller when it hides the panel and by the shell before it quits.
class DJTrackpadRelease final : public QObject {
    Q_OBJECT

public:
    static DJTrackpadRelease& instance();
    static void post() { emit instance().released(); }

signals:
    void released();
};

// The virtual record's pointer capture. A click captures the pointer: the cursor is hidden and held
// over the record (each motion is measured from where it was captured and the cursor put back), and the
// view takes the keyboard. Vertical two-finger scrolling (a touchpad's strokes, arriving as scroll
// events with phases) scratches, or moves the crossfader when the stroke began on the left 32 % of the
// record; vertical mouse motion scratches too, unless a stroke came within the last 0.06 s. A second
// click, Escape or the release request ends the capture; hiding and showing the cursor stay paired.
// A mouse scratch ends 0.085 s after its last step, timed on `clock`.
class DJTrackpadCaptureView final : public QWidget {
    Q_OBJECT

public:
    explicit DJTrackpadCaptureView(Clock& clock, QWidget* parent = nullptr);
    ~DJTrackpadCaptureView() override;

    std::function<void(bool)> onCaptureChanged;
    std::function<void()> onScratchBegan;
    std::function<void(double)> onScratchDelta;
    std::function<void()> onScratchEnded;
    std::function<void(double)> onFaderDelta;
    // Seconds of a monotonic clock (replaceable for tests).
    std::function<double()> uptime;

    bool isCapturing() const { return m_isCapturing; }
    bool scratchIsActive() const { return m_scratchIsActive; }
    void setCapturing(bool capturing, bool notify);
    void releaseTrackpadCapture();
    void releaseCaptureSilently();

    // One touch stroke step, in the trackpad's normalised coordinates (x right, y up, 0...1).
    void touchBegan(QPointF position);
    void touchMoved(QPointF position);
    void touchEnded();
    // One step of mouse motion, in points (y down).
    void mouseMotion(double deltaY);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void beginScratchIfNeeded();
    void endScratchIfActive();
    void scheduleMouseScratchEnd();

    bool m_isCapturing = false;
    std::optional<QPointF> m_lastTouchPosition;
    double m_lastIndirectTouchTime = -1e9;
    bool m_scratchIsActive = false;
    bool m_activeTouchUsesFader = false;
    bool m_strokeOpen = false;
    QPointF m_strokePosition;
    std::optional<QPoint> m_anchor; // the global point the cursor is held at while capturing
    Clock& m_clock;
    TaskHandle m_mouseScratchEnd;
};

} // namespace quillfen
