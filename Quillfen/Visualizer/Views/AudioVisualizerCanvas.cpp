/*
 * Turns band levels into painted frames. setLevels updates the clamped levels, their smoothed copy
 * and the beat tracker; followTimer then decides from preset, loudness, visibility and screen
 * state whether the frame timer runs. Ticks and setters just request a repaint, and paintEvent
 * draws what frame() builds from the stored state. A method that changes something followTimer
 * reads must call it afterwards, or the timer keeps its old state.
 */
#include "Quillfen/Visualizer/Views/AudioVisualizerCanvas.h"

#include "Quillfen/AppModel/AppModel.h"

#include <QPainter>
#include <QTimer>

namespace quillfen {

AudioVisualizerCanvas::AudioVisualizerCanvas(std::function<double()> now, QWidget* parent)
    : QWidget(parent)
    , m_now(std::move(now))
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer->setTimerType(Qt::PreciseTimer);
    // 34 ms gives 1000 / 34, about 29.4 frames a second, just under the limit of 30.
    m_timer->setInterval(frameIntervalMilliseconds);
    connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_frameTime = m_now();
}

void AudioVisualizerCanvas::setLevels(const std::vector<double>& levels)
{
    m_clampedLevels = clampedAudioVisualizerLevels(levels);
    // The order matters: this computes the amplitude from the levels stored above, and followTimer
    // reads it.
    updateMotionState();
    followTimer();
    // The animated presets show the change with their next frame; nothing is drawn while the screens
    // are dark.
    if (!isAnimating() && !m_screensAreDark) {
        // A halo that has just fallen silent also gets here, since its timer was stopped above; it
        // is repainted once with the time of its last tick.
        update();
    }
}

void AudioVisualizerCanvas::setPreset(AudioVisualizerPreset preset)
{
    if (preset == m_preset) {
        return;
    }
    m_preset = preset;
    followTimer();
    update();
}

void AudioVisualizerCanvas::setColors(const AudioVisualizerColors& colors)
{
    m_colors = colors;
    update();
}

void AudioVisualizerCanvas::setGrayscaleColor(const QColor& color)
{
    m_colors.color = color;
    update();
}

void AudioVisualizerCanvas::setScreensAreDark(bool dark)
{
    m_screensAreDark = dark;
    followTimer();
    if (!dark) {
        // Level changes were stored but not drawn while dark, and a preset without a timer would
        // otherwise keep showing the old ones.
        update();
    }
}

bool AudioVisualizerCanvas::isAnimating() const
{
    return m_timer->isActive();
}

void AudioVisualizerCanvas::updateMotionState()
{
    m_stabilizedLevels = stabilizedAudioVisualizerLevels(m_stabilizedLevels, m_clampedLevels);
    m_rawSignal = AudioVisualizerSignal(m_clampedLevels);
    // Uses the clock directly, not m_frameTime, which stands still while the timer is stopped
    // although levels may still arrive.
    m_beatTracker.update(m_rawSignal.amplitude, m_rawSignal.bass, m_now());
}

void AudioVisualizerCanvas::followTimer()
{
    // An amplitude of 0.005 freezes the halo, 0.006 does not. Other animated presets keep running
    // in silence.
    const bool frozenHalo = m_preset == AudioVisualizerPreset::halo && m_rawSignal.amplitude < 0.006;
    const bool runs = isAnimated(m_preset) && !frozenHalo && isVisible() && !m_screensAreDark;
    // Starting an active QTimer restarts its interval, so levels arriving faster than every 34 ms
    // would keep putting off the next frame.
    if (runs && !m_timer->isActive()) {
        m_timer->start();
        // The first timeout is a full interval away, so this draws at once and replaces the time
        // left from before the pause.
        tick();
    } else if (!runs && m_timer->isActive()) {
        m_timer->stop();
    }
}

void AudioVisualizerCanvas::tick()
{
    m_frameTime = m_now();
    update();
}

AudioVisualizerFrame AudioVisualizerCanvas::frame() const
{
    AudioVisualizerFrame frame;
    frame.width = width();
    frame.height = height();
    if (!isAnimated(m_preset)) {
        frame.signal = m_rawSignal;
        return frame;
    }
    // The smoothed levels serve only when their count matches the current bands. Before the first
    // setLevels there are none against one clamped level, so the clamped one is used.
    frame.signal = AudioVisualizerSignal(
        m_stabilizedLevels.size() == m_clampedLevels.size() ? m_stabilizedLevels : m_clampedLevels);
    frame.time = m_frameTime;
    frame.beatSequence = m_beatTracker.sequence;
    frame.lastBeatTime = m_beatTracker.mostRecentBeatTime;
    return frame;
}

void AudioVisualizerCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawAudioVisualizerPreset(painter, m_preset, frame(), m_colors);
}

void AudioVisualizerCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt has already updated isVisible() when show() or hide() delivers its event, so followTimer
    // sees the new state.
    followTimer();
}

void AudioVisualizerCanvas::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    followTimer();
}

void AudioVisualizerCanvas::follow(AppModel& model, SystemAudioVisualizerService& service, QColor color)
{
    m_colors.color = color;
    const auto colors = [this, &model] {
        // Passes the current grayscale colour back in, so one set later through setGrayscaleColor
        // survives a change of mode or theme.
        setColors({m_colors.color, model.audioVisualizerColorMode.peek(), model.halvaneThemeColor.peek().color()});
    };
    colors();
    model.audioVisualizerColorMode.observe(this, colors);
    model.halvaneThemeColor.observe(this, colors);
    setPreset(model.audioVisualizerPreset.peek());
    model.audioVisualizerPreset.observe(this, [this, &model] { setPreset(model.audioVisualizerPreset.peek()); });
    setScreensAreDark(model.screensAreDark.peek());
    model.screensAreDark.observe(this, [this, &model] { setScreensAreDark(model.screensAreDark.peek()); });
    // A fresh canvas takes the service's levels as they are.
    m_stabilizedLevels.clear();
    // Reset before setLevels, which feeds the first levels to both the smoothing and the tracker.
    m_beatTracker = {};
    setLevels(service.levels.peek());
    service.levels.observe(this, [this, &service] { setLevels(service.levels.peek()); });
}

} // namespace quillfen
