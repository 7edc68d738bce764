#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <QColor>
#include <QWidget>

namespace quillfen {

class VideoEditorEqualizerCanvas;

// A clip's 31-band graphic equaliser drawn as bars and a curve, with a title row holding "Reset" and
// the frequency axis below. Dragging across the graph paints the curve: every step reports the band
// under the pointer and the gain at its height through `onSetGain`, the release calls `onCommit`, and
// a double-click or "Reset" calls `onReset`. The graph never changes the equaliser itself; it shows
// what its owner last passed. Main thread only.
class VideoEditorEqualizerGraph final : public QWidget {
    Q_OBJECT

public:
    explicit VideoEditorEqualizerGraph(QWidget* parent = nullptr);

    std::function<void(int band, double gain)> onSetGain;
    std::function<void()> onCommit;
    std::function<void()> onReset;

    void setEqualizer(const VideoEditorEqualizer& equalizer);
    const VideoEditorEqualizer& equalizer() const { return m_equalizer; }
    // Text and lines in `ink`, bars and curve in `accent`; texts at `fontScale` times their sizes.
    void setColors(QColor ink, QColor accent);
    QColor ink() const { return m_ink; }
    QColor accent() const { return m_accent; }

    // The drawing and dragging surface (150 points high).
    QWidget* canvas() const;

    // The band (0...30) and gain (dB, -12...12) a pointer at `point` asks for on a canvas of `size`;
    // none on an empty canvas. Each band owns ±1/60 of the width around its bar, and the gain runs from
    // +12 dB at the top edge to -12 dB at the bottom, continuously; points outside count as the edge.
    static std::optional<std::pair<int, double>> bandAndGain(QPointF point, QSizeF size);
    // The width of a band's bar on a canvas `width` wide: width / 155, at least 2.
    static double barWidth(double width);
    // The gain of band `band`, 0 dB for a band the equaliser lacks.
    static double gain(const VideoEditorEqualizer& equalizer, int band);

private:
    void applyColors();

    VideoEditorEqualizer m_equalizer;
    QColor m_ink = Qt::white;
    QColor m_accent = QColor(61, 185, 220);
    VideoEditorEqualizerCanvas* m_canvas = nullptr;
};

} // namespace quillfen
