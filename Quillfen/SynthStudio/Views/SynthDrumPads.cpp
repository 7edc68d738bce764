/*
 * Turns pointer and key presses on a pad into note-ons and note-offs on the synthesizer. A pointer
 * press goes through hold() and release(), which share the held flag that the painting also reads,
 * while a key press sends both messages at once and leaves that flag alone. The row builds its
 * pads from two lists matched by index, the notes and the titles.
 */
#include "Quillfen/SynthStudio/Views/SynthDrumPads.h"

#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"
#include "Quillfen/Synth/SynthesizerService.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quillfen {

namespace {

constexpr std::array<const char*, 12> padTitles{"Kick", "Snare", "Closed hat", "Open hat", "Low tom", "High tom",
    "Clap", "Rim", "Crash", "Ride", "Shaker", "Cowbell"};

} // namespace

SynthDrumPad::SynthDrumPad(
    SynthesizerService& synthesizer, int note, const QString& title, const SynthStudioStyle& style, QWidget* parent)
    : QWidget(parent)
    , m_synth(synthesizer)
    , m_note(note)
    , m_title(title)
    , m_style(style)
{
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(24, 24);
}

void SynthDrumPad::activate()
{
    m_synth.pressNote(m_note, SynthDrumPads::velocity);
    m_synth.releaseNote(m_note);
}

// Mouse moves with the button down land here again and again, so a pad already held returns early;
// without that, each move would strike the note again.
void SynthDrumPad::hold()
{
    if (m_held)
        return;
    m_held = true;
    m_synth.pressNote(m_note, SynthDrumPads::velocity);
    update();
}

void SynthDrumPad::release()
{
    m_synth.releaseNote(m_note);
    m_held = false;
    update();
}

void SynthDrumPad::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        hold();
}

void SynthDrumPad::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        hold();
}

void SynthDrumPad::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_held)
        release();
}

void SynthDrumPad::keyPressEvent(QKeyEvent* event)
{
    // A repeat from a key kept down goes to the base class, so holding Space strikes the pad once.
    if (!event->isAutoRepeat()
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A widget that disappears may not get the mouse release, so a held note is let go here; otherwise
// it could keep sounding.
void SynthDrumPad::hideEvent(QHideEvent* event)
{
    if (m_held)
        release();
    QWidget::hideEvent(event);
}

void SynthDrumPad::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.ink(m_held ? 0.23 : 0.08));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // One line, shrinking to 0.65 of its size before it is cut.
    QFont font = m_style.font(9);
    const double full = font.pointSizeF();
    // A title that fits at full size stops at the first try. When none of the sizes fits, the font
    // keeps the last one tried and the elision below cuts the text.
    for (double factor = 1.0; factor >= 0.65; factor -= 0.05) {
        font.setPointSizeF(full * factor);
        if (QFontMetricsF(font).horizontalAdvance(m_title) <= width() - 4)
            break;
    }
    painter.setFont(font);
    painter.setPen(m_style.ink());
    const QString shown = QFontMetrics(font).elidedText(m_title, Qt::ElideRight, width() - 4);
    painter.drawText(rect(), Qt::AlignCenter, shown);
}

SynthDrumPads::SynthDrumPads(SynthesizerService& synthesizer, const SynthStudioStyle& style, QWidget* parent)
    : QWidget(parent)
{
    auto* row = studioRow(this, 3);
    for (std::size_t i = 0; i < m_pads.size(); ++i) {
        m_pads[i] = new SynthDrumPad(synthesizer, synthDrumPadNotes[i], studioText(padTitles[i]), style, this);
        m_pads[i]->setObjectName(QStringLiteral("drumPad%1").arg(i));
        row->addWidget(m_pads[i], 1);
    }
}

} // namespace quillfen
