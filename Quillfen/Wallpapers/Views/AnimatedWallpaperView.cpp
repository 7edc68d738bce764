/*
 * Paints a wallpaper from a shared render state, either straight into the window's pixels or
 * through a reusable image. State changes, showing and hiding decide whether a timer runs, and
 * each tick merely requests a repaint. Every paint measures its own duration and feeds it back
 * into the timer's interval, so slow drawing lowers the frame rate by itself.
 */
#include "Quillfen/Wallpapers/Views/AnimatedWallpaperView.h"

#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "Quillfen/Wallpapers/Views/AnimatedWallpaperRenderState.h"

#include <QBackingStore>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillfen {

double secondsSinceReferenceDate()
{
    // 978307200 is the number of seconds between the start of 1970 and the start of 2001, both
    // UTC.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

// The state is held by reference and must outlive the view. The visualizer is held weakly and may
// be null or disappear earlier; painting then goes on without levels.
AnimatedWallpaperView::AnimatedWallpaperView(AnimatedWallpaperRenderState& state,
    SystemAudioVisualizerService* visualizer, std::function<double()> now, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_visualizer(visualizer)
    , m_now(now ? std::move(now) : std::function<double()>(secondsSinceReferenceDate))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(frameInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
    connect(&state, &AnimatedWallpaperRenderState::changed, this, &AnimatedWallpaperView::stateChanged);
}

void AnimatedWallpaperView::setReducesMotion(bool reduces)
{
    if (m_reducesMotion == reduces) {
        return;
    }
    m_reducesMotion = reduces;
    stateChanged();
}

bool AnimatedWallpaperView::isAnimating() const
{
    const DesktopAnimatedWallpaperConfiguration& configuration = m_state.configuration();
    // A generated animation whose scene is absent counts as still.
    const bool sceneMoves = configuration.animation != DesktopWallpaperAnimation::aiGenerated
        || (configuration.generatedScene && configuration.generatedScene->isAnimated());
    return m_state.isActive() && !m_reducesMotion && sceneMoves;
}

AnimatedWallpaperRenderer::FrameDate AnimatedWallpaperView::frameDate() const
{
    if (!isAnimating()) {
        return std::nullopt;
    }
    return m_now();
}

int AnimatedWallpaperView::frameIntervalAfter(double drawSeconds)
{
    // A 5 ms drawing gives 166.7, rounded up to 167 ms. One of 0.5 ms gives 17 and is raised to
    // 33; one of 20 ms gives 667 and is cut to 500.
    const double milliseconds = std::max(drawSeconds, 0.0) / frameBudget * 1000;
    return static_cast<int>(std::clamp(std::ceil(milliseconds), double(frameInterval), double(longestFrameInterval)));
}

void AnimatedWallpaperView::paintEvent(QPaintEvent* event)
{
    QElapsedTimer drawing;
    drawing.start();
    paintFrame(event);
    // The next frame waits long enough for the drawing to stay within its share of a core.
    const double seconds = double(drawing.nsecsElapsed()) / 1e9;
    // The first measurement is taken whole, later ones are blended in: an average of 10 ms
    // followed by a 20 ms frame becomes 13 ms, so a single slow frame does not set the pace alone.
    m_drawSeconds = m_drawSeconds <= 0 ? seconds : 0.7 * m_drawSeconds + 0.3 * seconds;
    const int interval = frameIntervalAfter(m_drawSeconds);
    // Setting the interval of a running timer restarts it, so an unchanged value is left alone.
    if (interval != m_timer.interval()) {
        m_timer.setInterval(interval);
    }
}

void AnimatedWallpaperView::paintFrame(QPaintEvent*)
{
    ++m_paintCount;
    const AnimatedWallpaperRenderer::FrameDate date = frameDate();
    const DesktopAnimatedWallpaperConfiguration& configuration = m_state.configuration();
    static const std::vector<double> noLevels;
    const bool hearsAudio
        = m_state.isActive() && configuration.animation == DesktopWallpaperAnimation::audioFocusFractal && m_visualizer;
    const std::vector<double>& levels = hearsAudio ? m_visualizer->levels.peek() : noLevels;
    const WallpaperModuleRipple ripple = AnimatedWallpaperRenderer::moduleRipple(
        date, m_state.moduleRippleStartedAt, m_state.moduleRippleLastActivity, m_state.activeModuleUses);
    const QSizeF area(size());
    QPainter painter(this);
    // Where the window's painter writes straight into the window's own pixels (of ratio 1, opaque or
    // premultiplied), the frame is drawn there; otherwise into an image, then copied onto the window.
    // Either way on a thread of the painter's pool, this thread waiting meanwhile (so the state is not
    // touched while it is read).
    if (QImage* pixels = windowPixels(painter)) {
        // The painter must let go of the window's image before another one draws into the same
        // memory. The wrapper built below borrows that memory without owning it, and the separate
        // frame is released because this path does not use it.
        painter.end();
        m_frame = QImage();
        // The same layout, the pixels of an opaque window each drawn over black.
        QImage frame(pixels->bits(), pixels->width(), pixels->height(), pixels->bytesPerLine(),
            QImage::Format_ARGB32_Premultiplied);
        const QRgb background = pixels->hasAlphaChannel() ? 0 : 0xff000000;
        AnimatedWallpaperRenderer::drawUnsplit([&] {
            AnimatedWallpaperRenderer::drawWallpaperFrameInto(
                frame, background, configuration, m_state.terrain(), m_state.focusPoints(), levels, ripple, area, date);
        });
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels: 1280 × 720 at ratio 1.5 needs 1920 × 1080. It is
    // allocated again only when that size changes.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_frame.size() != pixels) {
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    // A newly allocated image has ratio 1, and without this it would be painted too large on a
    // scaled screen.
    m_frame.setDevicePixelRatio(ratio);
    AnimatedWallpaperRenderer::drawUnsplit([&] {
        AnimatedWallpaperRenderer::drawWallpaperFrameInto(
            m_frame, 0, configuration, m_state.terrain(), m_state.focusPoints(), levels, ripple, area, date);
    });
    // Source mode replaces the window's pixels. Blending would let earlier content show through
    // the transparent parts of the frame.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), m_frame);
}

QImage* AnimatedWallpaperView::windowPixels(QPainter& painter)
{
    // The window's painter draws into its backing store's image (and not, say, into a grab's pixmap).
    QBackingStore* store = backingStore();
    QPaintEngine* engine = painter.paintEngine();
    // A child widget shares its window's image at some offset, so only a top-level widget can
    // write from the first pixel. The device type is checked here because the cast below relies on
    // it.
    if (!isWindow() || !store || !engine || engine->paintDevice() != store->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image || !painter.deviceTransform().isIdentity()) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(engine->paintDevice());
    const bool sameLayout
        = image->format() == QImage::Format_ARGB32_Premultiplied || image->format() == QImage::Format_RGB32;
    // Asking a shared image for writable bits makes it copy itself, and the frame would land in a
    // copy the window does not show. Equal size and ratio 1 make widget coordinates match pixels
    // one to one.
    if (!sameLayout || !image->isDetached() || image->devicePixelRatio() != 1.0 || image->size() != size()) {
        return nullptr;
    }
    return image;
}

void AnimatedWallpaperView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void AnimatedWallpaperView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTimer();
    // A hidden wallpaper keeps no frame.
    m_frame = QImage();
}

void AnimatedWallpaperView::stateChanged()
{
    // The repaint is requested even when the timer has just stopped, since the still frame has to
    // replace the last moving one.
    updateTimer();
    update();
}

void AnimatedWallpaperView::updateTimer()
{
    const bool run = isAnimating() && isVisible();
    // Starting a running timer would begin its wait again, so frequent state changes could keep
    // putting off the next frame.
    if (run && !m_timer.isActive()) {
        m_timer.start();
    } else if (!run && m_timer.isActive()) {
        m_timer.stop();
    }
}

} // namespace quillfen
