#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillfen {

// A thin seek bar for the playhead: a track, the played part and a knob. A press or a drag anywhere on
// it seeks (the owner's `onSeek` with the time under the pointer); the bar keeps no state of its own and
// shows what its owner last passed. Half transparent and inert while the timeline is empty. Main thread
// only.
class VideoEditorProgressBar final : public QWidget {
    Q_OBJECT

public:
    explicit VideoEditorProgressBar(QWidget* parent = nullptr);

    std::function<void(double seconds)> onSeek;

    void setTimes(double currentTime, double duration);
    void setColors(QColor ink, QColor accent);
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }

    // The played fraction, 0...1: the playhead over the duration, 0 when the duration is not positive.
    static double fraction(double currentTime, double duration);
    // The time a pointer at `x` of a bar `width` wide asks for; none when the bar or the timeline is
    // empty.
    static std::optional<double> seekTime(double x, double width, double duration);

    QSize sizeHint() const override { return {120, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void seekTo(double x);
    void updateAccessibleValue();

    double m_currentTime = 0;
    double m_duration = 0;
    QColor m_ink = Qt::white;
    QColor m_accent = QColor(10, 132, 255);
};

} // namespace quillfen
