#include "Quillfen/Wallpapers/Views/AnimatedWallpaperView.h"

#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "Quillfen/Wallpapers/Views/AnimatedWallpaperRenderState.h"

#include <QDateTime>
#include <QPainter>

namespace quillfen {

double secondsSinceReferenceDate()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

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

void AnimatedWallpaperView::paintEvent(QPaintEvent*)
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
    // The frame is drawn into an image on a thread of the painter's pool, this thread waiting meanwhile
    // (so the state is not touched while it is read), then copied onto the window.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_frame.size() != pixels) {
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    m_frame.setDevicePixelRatio(ratio);
    const QSizeF area(size());
    AnimatedWallpaperRenderer::drawUnsplit([&] {
        m_frame.fill(Qt::transparent);
        QPainter framePainter(&m_frame);
        AnimatedWallpaperRenderer::drawWallpaperFrame(
            framePainter, configuration, m_state.terrain(), m_state.focusPoints(), levels, ripple, area, date);
    });
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), m_frame);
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
    updateTimer();
    update();
}

void AnimatedWallpaperView::updateTimer()
{
    const bool run = isAnimating() && isVisible();
    if (run && !m_timer.isActive()) {
        m_timer.start();
    } else if (!run && m_timer.isActive()) {
        m_timer.stop();
    }
}

} // namespace quillfen
