#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <functional>
#include <optional>

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <QImage>
#include <QWidget>

namespace quillfen {

// One text clip drawn over the preview picture at its place and scaled with the picture, so that the
// viewer shows it where and as large as the export will: the overlay draws the very image the export
// composites (its font size in pixels of a 1080-pixel picture, its blurred shadow), scaled by the
// picture's height over 1080. It covers the whole picture it is laid over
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

    // The scale of the clip's image in a container `height` points high: its height over the 1080 the
    // image is drawn for, as the export scales it.
    static double pictureFactor(double height);
    // How visible a text clip is at timeline second `t`: 0 outside start ≤ t < start + duration, else
    // the lesser of its fade-in and fade-out ramps (1 without fades).
    static double opacityAt(const VideoEditorTextClip& clip, double t);
    // The text block's frame: the clip's image (its text, shadow and margin) scaled for the container,
    // centred on the clip's position in it.
    QRectF blockRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QImage& image() const;
    void dragTo(QPointF point);
    void updateAccessibleName();

    VideoEditorTextClip m_clip;
    // The clip's image as the export draws it, made when first needed after a change of the clip.
    mutable std::optional<QImage> m_image;
    bool m_selected = false;
    double m_opacity = 1;
    std::optional<VideoEditorTextPosition> m_dragStart;
    QPointF m_pressPoint;
    bool m_pressed = false;
};

} // namespace quillfen
