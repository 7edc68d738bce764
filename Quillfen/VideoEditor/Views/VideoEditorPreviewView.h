#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <functional>
#include <memory>

#include "Quillfen/VideoEditor/Render/VideoEditorCompositionPlayer.h"

#include <QWidget>

namespace quillfen {

// The editor's viewer: paints the preview player's latest frame fitted into the widget with its shape
// kept (black bars on the sides or above and below), and black when there is none. It holds the frame
// it shows and nothing else: it redraws only when a new frame comes or it is resized. Main thread only.
class VideoEditorPreviewView final : public QWidget {
    Q_OBJECT

public:
    explicit VideoEditorPreviewView(QWidget* parent = nullptr);
    ~VideoEditorPreviewView() override;

    // Shows `frame` from now on; none shows black.
    void setFrame(std::shared_ptr<const VideoImage> frame);
    const std::shared_ptr<const VideoImage>& frame() const { return m_frame; }
    // A frame sink for the player that shows its frames here (and nothing once the view is gone).
    VideoEditorCompositionPlayer::FrameSink frameSink();
    // Shows the frames written to `frames` from now on, while the view lives.
    void follow(const VideoEditorPreviewFrames& frames);
    // Fills the whole view with the frame, its shape kept and what passes the edges cut off, in place of
    // fitting it in with bars.
    void setFillsView(bool fills);
    bool fillsView() const { return m_fillsView; }
    // Tells `player` (which must outlive the view) the size in device pixels the view shows the picture
    // at while it is on screen, and that it shows none once hidden or gone, so that frames are drawn at
    // the size they are shown at.
    void reportPictureSize(VideoEditorPreviewPlayer& player);
    // Rounds the view's corners: what lies outside them is left to the widget behind.
    void setCornerRadius(double radius);

    // Where a frame of `width` × `height` lies in a view of `viewWidth` × `viewHeight`: as large as
    // fits, its shape kept, centred; empty for an empty frame.
    static QRectF fittedRect(int width, int height, double viewWidth, double viewHeight);
    // Where such a frame lies when it fills the view: as small as covers it, its shape kept, centred.
    static QRectF filledRect(int width, int height, double viewWidth, double viewHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sendPictureSize(bool shown);

    VideoEditorPreviewPlayer* m_sizeReceiver = nullptr;
    std::shared_ptr<const VideoImage> m_frame;
    bool m_fillsView = false;
    double m_cornerRadius = 0;
};

} // namespace quillfen
