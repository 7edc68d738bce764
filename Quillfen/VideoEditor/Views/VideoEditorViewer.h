#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <map>
#include <optional>

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QMenu;
class QTimer;
class QToolButton;

namespace quillfen {

class AppModel;
class VideoEditorPreviewView;
class VideoEditorTextOverlay;
class VideoEditorWorkbenchState;

// The workbench's picture area: the preview of the project at the playhead, fitted to the project's
// frame shape (at most 360 points high in the panel, 520 on Dera Dovodov), the text clips visible at
// the playhead as draggable overlays, the fullscreen button in the top right corner and the crop menu
// in the bottom right one. On the picture, Ctrl+wheel or a touch pinch zooms into the selected video
// clip, a drag moves the zoomed crop and a double-click resets it: each step changes only the model's
// live crop, and the end of a gesture commits it as one undo step. While the viewer is on screen the
// editor keeps its preview player; hidden, it lets the editor release it. Main thread only.
class VideoEditorViewer final : public QWidget {
    Q_OBJECT

public:
    VideoEditorViewer(AppModel& model, VideoEditorWorkbenchState& state, QWidget* parent = nullptr);
    ~VideoEditorViewer() override;

    // The picture's size for `available` room: the largest of the frame shape `ratio` that fits the
    // room and `maximumHeight`; empty for an empty room.
    static QSizeF pictureSize(QSizeF available, double ratio, double maximumHeight);
    // The crop badge's text: "123% CROP 16:9".
    static QString cropBadgeText(double scale, VideoEditorCropAspect aspect);
    // The magnification a Ctrl+wheel turn of `angleDelta` eighths of a degree asks for: 10 % a notch.
    static double wheelMagnification(int angleDelta);

    QWidget* picture() const { return m_stage; }
    QToolButton* fullscreenButton() const { return m_fullscreenButton; }
    QToolButton* cropMenuButton() const { return m_cropButton; }
    QMenu* cropMenu() const { return m_cropMenu; }
    // The overlays shown, in drawing order (the last is the topmost).
    QList<VideoEditorTextOverlay*> overlays() const;
    // Opens the fullscreen preview on the screen under the pointer (nothing without a video clip).
    void openFullscreenPreview();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double maximumHeight() const;
    bool projectHasVideo() const;
    void layoutPicture();
    void updateOverlays();
    void updateCropControls();
    void updateAccessibleValue();
    void rebaseCropGesture();
    void rebaseOffset();

    // The viewer's gestures, fed by the picture and the overlays.
    bool handlePictureEvent(QEvent* event);
    // Touches on the picture: two fingers pinch; one finger acts as the pointer once it moves or lifts
    // alone, so that the finger that starts a pinch never selects or drags a title under it.
    bool handleTouch(QEvent* event);
    void sendTouchAsMouse(QEvent::Type type, QPointF stagePoint);
    void pinchStep(double magnification);
    void endPinch();
    void dragStep(QPointF translation);
    void endDrag();
    void resetCrop();

    AppModel& m_model;
    VideoEditorWorkbenchState& m_state;
    QWidget* m_stage = nullptr;
    VideoEditorPreviewView* m_surface = nullptr;
    QToolButton* m_fullscreenButton = nullptr;
    QToolButton* m_cropButton = nullptr;
    QMenu* m_cropMenu = nullptr;
    std::map<Uuid, VideoEditorTextOverlay*> m_overlays;
    QList<VideoEditorTextOverlay*> m_overlayOrder;

    // The running pinch's magnification, none between pinches.
    std::optional<double> m_pinch;
    QTimer* m_pinchEnd = nullptr;
    std::optional<QPointF> m_pressPoint;
    bool m_dragging = false;
    // The one finger on the picture: the widget under it, where it came down (in the picture's
    // coordinates) and whether it acts as the pointer yet.
    struct Touch {
        QPointer<QWidget> target;
        QPointF start;
        bool isPointer = false;
    };
    std::optional<Touch> m_touch;
};

} // namespace quillfen
