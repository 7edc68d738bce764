/*
 * Paints the latest video frame over black and tells the preview player how large a picture the
 * view needs. Frames arrive through setFrame(), from the sink or from followed frames, and are
 * held until the next one replaces them. Sizes go the other way, in device pixels, on each show,
 * hide and resize; 0 by 0 means that the view needs no picture.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorPreviewView.h"

#include "platform/Video/VideoMedia.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quillfen {

VideoEditorPreviewView::VideoEditorPreviewView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Withdraws the view's size, since the player is given this view's address along with it.
VideoEditorPreviewView::~VideoEditorPreviewView()
{
    sendPictureSize(false);
}

// The previous player is told 0 by 0 before the new one takes its place, or it would keep the size
// of a view it no longer serves.
void VideoEditorPreviewView::reportPictureSize(VideoEditorPreviewPlayer& player)
{
    sendPictureSize(false);
    m_sizeReceiver = &player;
    sendPictureSize(isVisible());
}

void VideoEditorPreviewView::sendPictureSize(bool shown)
{
    if (!m_sizeReceiver)
        return;
    const double ratio = devicePixelRatioF();
    // Rounded up so that the picture is not short of pixels: a width of 101 at a ratio of 1.5 is
    // 151.5 and is sent as 152.
    const int width = shown ? static_cast<int>(std::ceil(this->width() * ratio)) : 0;
    const int height = shown ? static_cast<int>(std::ceil(this->height() * ratio)) : 0;
    m_sizeReceiver->setPictureSize(this, width, height);
}

void VideoEditorPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize while hidden still reports 0 by 0; showEvent() sends the real size later.
    sendPictureSize(isVisible());
}

void VideoEditorPreviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    sendPictureSize(true);
}

void VideoEditorPreviewView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    sendPictureSize(false);
}

void VideoEditorPreviewView::setFrame(std::shared_ptr<const VideoImage> frame)
{
    // An empty frame after a shown one does go through and turns the view black.
    if (!frame && !m_frame)
        return;
    m_frame = std::move(frame);
    update();
}

VideoEditorCompositionPlayer::FrameSink VideoEditorPreviewView::frameSink()
{
    // The sink may outlive the view; frames that come afterwards are dropped.
    return [view = QPointer<VideoEditorPreviewView>(this)](std::shared_ptr<const VideoImage> frame) {
        if (view)
            view->setFrame(std::move(frame));
    };
}

void VideoEditorPreviewView::follow(const VideoEditorPreviewFrames& frames)
{
    // Takes the current frame at once instead of waiting for the next change. `frames` is captured
    // by reference and must live as long as it can notify this view.
    setFrame(frames.peek());
    frames.observe(this, [this, &frames] { setFrame(frames.peek()); });
}

void VideoEditorPreviewView::setFillsView(bool fills)
{
    if (fills == m_fillsView)
        return;
    m_fillsView = fills;
    update();
}

void VideoEditorPreviewView::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(radius, 0.0);
    // With rounded corners the clip leaves pixels unpainted, so the view may no longer promise to
    // cover its whole area.
    setAttribute(Qt::WA_OpaquePaintEvent, m_cornerRadius == 0);
    update();
}

namespace {

// A 1920 by 1080 frame in an 800 by 800 view is fitted as 800 by 450 at (0, 175); filling scales
// it to about 1422 by 800, cut by some 311 on each side. The negated tests also turn away NaN
// sizes.
QRectF centredRect(int width, int height, double viewWidth, double viewHeight, bool fills)
{
    if (width <= 0 || height <= 0 || !(viewWidth > 0) || !(viewHeight > 0))
        return {};
    const double across = viewWidth / width;
    const double down = viewHeight / height;
    const double scale = fills ? std::max(across, down) : std::min(across, down);
    const double shownWidth = width * scale;
    const double shownHeight = height * scale;
    return {(viewWidth - shownWidth) / 2, (viewHeight - shownHeight) / 2, shownWidth, shownHeight};
}

} // namespace

QRectF VideoEditorPreviewView::fittedRect(int width, int height, double viewWidth, double viewHeight)
{
    return centredRect(width, height, viewWidth, viewHeight, false);
}

QRectF VideoEditorPreviewView::filledRect(int width, int height, double viewWidth, double viewHeight)
{
    return centredRect(width, height, viewWidth, viewHeight, true);
}

void VideoEditorPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_cornerRadius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.setClipPath(rounded);
    } else {
        painter.setClipRect(rect());
    }
    // The black shows as bars beside a fitted picture and covers the view when there is no frame.
    painter.fillRect(rect(), Qt::black);
    if (!m_frame || m_frame->isEmpty())
        return;
    // The image below borrows these pixels, so the frame must stay held until it is drawn. Rows
    // are read as packed, with 4 bytes a pixel.
    const VideoImage& frame = *m_frame;
    // The frame's pixels are painted where they are: the player never changes a frame that is held.
    const QImage image(reinterpret_cast<const uchar*>(frame.pixels.data()), frame.width, frame.height,
        static_cast<qsizetype>(frame.width) * 4, QImage::Format_ARGB32_Premultiplied);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = m_fillsView ? filledRect(frame.width, frame.height, width(), height())
                                      : fittedRect(frame.width, frame.height, width(), height());
    painter.drawImage(target, image);
}

} // namespace quillfen
