#include "Quillfen/Synth/Views/SynthFluidBackdrop.h"

#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Appearance/DesktopMotion.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <cstdlib>
#include <string_view>

namespace quillfen {

SynthFluidBackdrop::SynthFluidBackdrop(SynthesizerService& synthesizer, const QColor& ink, const QColor& accent,
    double intensity, const Observable<bool>* screensAreDark, QWidget* parent)
    : QWidget(parent)
    , m_synthesizer(synthesizer)
    , m_ink(ink)
    , m_accent(accent)
    , m_intensity(intensity)
    , m_screensAreDark(screensAreDark)
{
    setObjectName(QStringLiteral("synthFluidBackdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer = new QTimer(this);
    m_timer->setInterval(33);
    connect(m_timer, &QTimer::timeout, this, [this] {
        static const QElapsedTimer clock = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        step(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    });
    if (m_screensAreDark != nullptr) {
        m_screensAreDark->observe(this, [this] { updateAnimation(); });
    }
    // The desktop's wish for less motion, followed while the backdrop lives.
    m_reduceMotion = desktopReducesMotion();
    connect(&DesktopMotion::shared(), &DesktopMotion::reducesMotionChanged, this,
        [this](bool reduces) { setReduceMotion(reduces); });
}

void SynthFluidBackdrop::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    updateAnimation();
    update();
}

bool SynthFluidBackdrop::isAnimating() const
{
    return m_timer->isActive();
}

void SynthFluidBackdrop::step(double date)
{
    m_field.advance(date, m_synthesizer.visualFrame.peek(), m_synthesizer.instrument.peek());
    update();
}

void SynthFluidBackdrop::updateAnimation()
{
    const bool animates = isVisible() && !m_reduceMotion && !(m_screensAreDark != nullptr && m_screensAreDark->peek());
    if (animates && !m_timer->isActive()) {
        m_timer->start();
    } else if (!animates) {
        m_timer->stop();
    }
}

void SynthFluidBackdrop::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void SynthFluidBackdrop::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void SynthFluidBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSynthFluidBackdrop(painter, m_field, m_synthesizer.instrument.peek(), m_synthesizer.visualFrame.peek(), m_ink,
        m_accent, QSizeF(size()), m_intensity, m_reduceMotion);
}

} // namespace quillfen
