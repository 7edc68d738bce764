#include "Quillfen/VideoEditor/Views/VideoEditorPreviewView.h"

#include "platform/Video/VideoMedia.h"

#include <QImage>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace quillfen {

VideoEditorPreviewView::VideoEditorPreviewView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoEditorPreviewView::~VideoEditorPreviewView() = default;

void VideoEditorPreviewView::setFrame(std::shared_ptr<const VideoImage> frame)
{
    if (!frame && !m_frame)
        return;
    m_frame = std::move(frame);
    update();
}

VideoEditorCompositionPlayer::FrameSink VideoEditorPreviewView::frameSink()
{
    return [view = QPointer<VideoEditorPreviewView>(this)](std::shared_ptr<const VideoImage> frame) {
        if (view)
            view->setFrame(std::move(frame));
    };
}

void VideoEditorPreviewView::follow(const VideoEditorPreviewFrames& frames)
{
    setFrame(frames.peek());
    frames.observe(this, [this, &frames] { setFrame(frames.peek()); });
}

QRectF VideoEditorPreviewView::fittedRect(int width, int height, double viewWidth, double viewHeight)
{
    if (width <= 0 || height <= 0 || !(viewWidth > 0) || !(viewHeight > 0))
        return {};
    const double scale = std::min(viewWidth / width, viewHeight / height);
    const double shownWidth = width * scale;
    const double shownHeight = height * scale;
    return {(viewWidth - shownWidth) / 2, (viewHeight - shownHeight) / 2, shownWidth, shownHeight};
}

void VideoEditorPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame || m_frame->isEmpty())
        return;
    const VideoImage& frame = *m_frame;
    // The frame's pixels are painted where they are: the player never changes a frame that is held.
    const QImage image(reinterpret_cast<const uchar*>(frame.pixels.data()), frame.width, frame.height,
        static_cast<qsizetype>(frame.width) * 4, QImage::Format_ARGB32_Premultiplied);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(frame.width, frame.height, width(), height()), image);
}

} // namespace quillfen
