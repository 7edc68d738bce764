#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <functional>
#include <optional>

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <QWidget>

namespace quillfen {

// One text clip drawn over the preview picture at its place and scaled with the picture, so that the
// viewer shows it where and as large as the export will. It covers the whole picture it is laid over
// and takes every press on it (the topmost overlay first): a click selects the clip, a drag moves it.
// It changes nothing itself: selection, positions and the dragging state go to its owner's callbacks
// (none: nothing happens, as in the fullscreen preview). Main thread only.
class VideoEditorTextOverlay final : public QWidget {
    Q_OBJECT

public:
    explicit VideoEditorTextOverlay(VideoEditorTextClip clip, QWidget* parent = nullptr);

    std::function<void(const Uuid&)> onSelect;
    std::function<void(VideoEditorTextPosition, const Uuid&)> onPosition;
    std::function<void(bool)> onDragging;

    void setClip(VideoEditorTextClip clip);
    const VideoEditorTextClip& clip() const { return m_clip; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The whole overlay's opacity, 0...1.
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    // The clip's position when the current drag began; none outside a drag.
    const std::optional<VideoEditorTextPosition>& dragStart() const { return m_dragStart; }

    // The picture factor of a container `height` points high: its height over the 1080 the stored sizes
    // are given for, at least 0.25.
    static double pictureFactor(double height);
    // The point size the clip's font is drawn at in such a container: at least 8.
    static double scaledFontSize(double fontSize, double height);
    // How visible a text clip is at timeline second `t`: 0 outside start ≤ t < start + duration, else
    // the lesser of its fade-in and fade-out ramps (1 without fades).
    static double opacityAt(const VideoEditorTextClip& clip, double t);
    // The font of the clip in a container `height` points high: the semibold system face for exactly
    // "System", else the named family.
    static QFont font(const VideoEditorTextClip& clip, double height);
    // The text block's frame (padding included), centred on the clip's position in the container.
    QRectF blockRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString shownText() const;
    void dragTo(QPointF point);
    void updateAccessibleName();

    VideoEditorTextClip m_clip;
    bool m_selected = false;
    double m_opacity = 1;
    std::optional<VideoEditorTextPosition> m_dragStart;
    QPointF m_pressPoint;
    bool m_pressed = false;
};

} // namespace quillfen
