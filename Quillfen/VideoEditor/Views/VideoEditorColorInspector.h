#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace quillfen {

class EditorFineSlider;

// The tone-curve plot of one channel: the grid, the identity diagonal, the curve as the renderer samples
// it and its five points. A drag takes the point whose input is nearest to where it began and sets its
// level from the pointer's height; `pointDragged` carries each level, `dragEnded` the release.
class VideoEditorCurvePlot final : public QWidget {
    Q_OBJECT

public:
    explicit VideoEditorCurvePlot(QWidget* parent = nullptr);

    void show(const VideoEditorColor::Curve& curve, const QColor& curveColour, const QColor& ink, const QString& name);
    // The point a drag starting at `x` across a plot `width` wide takes.
    static int pointAt(double x, double width);

signals:
    void pointDragged(int point, double level);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF plotArea() const;
    void dragTo(QPointF at);

    VideoEditorColor::Curve m_curve;
    QColor m_curveColour;
    QColor m_ink;
    std::optional<int> m_draggedPoint;
};

// The "Color" section of one clip: contrast, vibrance, shadows, highlights, the white-balance eyedropper
// and a reset of the grade, temperature and tint, and the four tone curves. It keeps no grade: every
// redraw reads the live clip's (its own copy's once the clip is gone), every change writes the whole
// grade through the model, and each drag is one undo step ended at its release.
class VideoEditorColorInspector final : public QWidget {
    Q_OBJECT

public:
    VideoEditorColorInspector(
        const VideoEditorInspectorContext& context, const VideoEditorClip& clip, QWidget* parent = nullptr);

    void refresh();
    VideoEditorColor color() const;
    int channel() const { return m_channel; }

    QToolButton* header() const { return m_header; }
    // Contrast, vibrance, shadows, highlights, temperature, tint.
    EditorFineSlider* slider(int row) const { return row >= 0 && row < 6 ? m_sliders[row] : nullptr; }
    QToolButton* eyedropper() const { return m_eyedropper; }
    QToolButton* resetGrade() const { return m_resetGrade; }
    QToolButton* chip(int channel) const { return channel >= 0 && channel < 4 ? m_chips[channel] : nullptr; }
    VideoEditorCurvePlot* plot() const { return m_plot; }
    QToolButton* resetCurve() const { return m_resetCurve; }
    // The white-balance popover while it is open.
    QWidget* framePicker() const { return m_framePicker; }

private:
    void write(VideoEditorColor color);
    void setChannel(int channel);
    void showFramePicker();

    VideoEditorInspectorContext m_context;
    VideoEditorClip m_clip;
    int m_channel = 0;
    QToolButton* m_header = nullptr;
    EditorFineSlider* m_sliders[6] = {};
    QToolButton* m_eyedropper = nullptr;
    QToolButton* m_resetGrade = nullptr;
    QToolButton* m_chips[4] = {};
    VideoEditorCurvePlot* m_plot = nullptr;
    QToolButton* m_resetCurve = nullptr;
    // Cleared when the popover goes, also while the inspector itself goes with the popover still open.
    QPointer<QWidget> m_framePicker;
};

} // namespace quillfen
