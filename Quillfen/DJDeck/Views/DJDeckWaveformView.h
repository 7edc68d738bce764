#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

namespace quillfen {

// The thin overview strip of one deck's track: the peak envelope, the snare hits as faint markers and
// the playhead; a click or drag anywhere on it seeks.
class DJDeckWaveformView final : public QWidget {
    Q_OBJECT

public:
    explicit DJDeckWaveformView(QWidget* parent = nullptr);

    void setTrack(std::vector<float> peaks, std::vector<double> snareTimes, double duration);
    void setCurrentTime(double seconds);
    void setColors(const QColor& tint, const QColor& ink);
    std::function<void(double)> onSeek;

    // The snare indices that are drawn: every one below 240, else every (count / 240)-th.
    static std::vector<std::size_t> drawnSnareIndices(const std::vector<double>& snareTimes, double duration);
    // "<n> percent" of the playhead.
    QString accessibilityValue() const;
    // Moves the playhead by one accessibility step (1 % of the track, at least 1 s).
    void adjust(bool increment);
    void seekToLocation(double x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Where the playhead of `seconds` is drawn.
    double playheadX(double seconds) const;
    std::vector<float> m_peaks;
    std::vector<double> m_snareTimes;
    double m_duration = 0;
    double m_currentTime = 0;
    QColor m_tint;
    QColor m_ink;
};

} // namespace quillfen
