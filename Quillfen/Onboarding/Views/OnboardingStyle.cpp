/*
 * Builds the labels, fills, glyphs and scroll bar style of the tour, and plays the entrance of its
 * widgets. animateEntrance puts an EntranceEffect on the widget and drives its progress from 0 to
 * 1 with a QVariantAnimation; when that finishes, the effect is taken off again. An EndWhenHidden
 * filter jumps the animation to its end if the widget is hidden in between. A running entrance is
 * found again by its object name, so a second one ends the first before it starts.
 */
#include "Quillfen/Onboarding/Views/OnboardingStyle.h"

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "platform/Appearance/DesktopMotion.h"
#include <QEvent>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <cstdlib>
#include <cstring>

namespace quillfen {

namespace {

// Draws its widget at an opacity of `progress` and, when it drops in, shifted up by the part of its
// height still to go, cut at its own top edge.
class EntranceEffect final : public QGraphicsEffect {
public:
    EntranceEffect(bool dropsIn, QObject* parent)
        : QGraphicsEffect(parent)
        , m_dropsIn(dropsIn)
    {
    }

    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        // Multiplied into the painter's own opacity, so that an opacity already set on the painter
        // still counts.
        painter->setOpacity(painter->opacity() * m_progress);
        if (m_dropsIn) {
            // The clip is set before the shift, so it stays on the widget's resting place while
            // the picture moves. With a height of 200 and a progress of 0.25 the picture lies 150
            // higher, and its lowest 50 show below the top edge.
            painter->setClipRect(QRect(offset, pixmap.deviceIndependentSize().toSize()), Qt::IntersectClip);
            painter->translate(0, -(1 - m_progress) * pixmap.deviceIndependentSize().height());
        }
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    bool m_dropsIn;
    // Zero until the first value arrives, so the widget does not flash up at full opacity before
    // its entrance.
    double m_progress = 0;
};

// Ends the entrance at its last frame when its widget is hidden.
class EndWhenHidden final : public QObject {
public:
    // As a child of the animation the filter is deleted with it, and Qt then drops it from the
    // widget.
    EndWhenHidden(QVariantAnimation* animation, QWidget* widget)
        : QObject(animation)
        , m_animation(animation)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            // Reaching the total duration stops a running animation, which emits finished and so
            // takes the effect off the widget.
            m_animation->setCurrentTime(m_animation->totalDuration());
        }
        return false;
    }

private:
    QVariantAnimation* m_animation;
};

} // namespace

QLabel* tourLabel(const QString& text, QWidget* parent, double pointSize, int weight, double opacity)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(opacity));
    // Plain text keeps Qt from reading markup into a text that happens to look like HTML.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// `rgb` is a bare triple that is joined with the opacity: "255,255,255" at 0.1 becomes
// rgba(255,255,255,0.1). The call replaces the whole style sheet the widget had.
void setRoundedFill(QWidget* widget, int radius, double opacity, const char* rgb)
{
    // Matched by a property rather than by name, so that the fill stays off the widget's children.
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setProperty("roundedFill", true);
    widget->setStyleSheet(QStringLiteral("*[roundedFill=\"true\"] { background: rgba(%1,%2); border-radius: %3px; }")
                              .arg(QLatin1String(rgb))
                              .arg(opacity)
                              .arg(radius));
}

QString tourScrollAreaStyle()
{
    // The scroll bar sits in its own 8-point lane beside the content, so nothing is drawn under it.
    return QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }")
        + thinScrollBarStyle({.handle = atOpacity(Qt::white, 0.28),
            .width = 8,
            .margin = QStringLiteral("0 0 0 2px"),
            .hoveredHandle = atOpacity(Qt::white, 0.45)});
}

// Looks for an exact match of the whole name, so "sparkles" does not match
// "sparkles.rectangle.stack"; an unknown name gives a bullet. `symbol` must not be null, since
// strcmp reads it.
QString symbolGlyph(const char* symbol)
{
    static const struct {
        const char* name;
        const char* glyph;
    } glyphs[] = {{"moon.stars", "☾"}, {"list.bullet", "☰"}, {"circle.grid.3x1.fill", "•••"}, {"photo", "▣"},
        {"sparkles.rectangle.stack", "✦"}, {"sparkles", "✦"}, {"arrow.up.left.and.arrow.down.right", "⤢"},
        {"magnifyingglass", "⌕"}, {"rectangle.inset.filled", "▭"}, {"mic.fill", "●"}, {"leaf", "❦"}, {"bolt", "ϟ"},
        {"waveform", "∿"}, {"brain", "◎"}, {"thermometer.medium", "♨"}, {"fan", "✤"}, {"eye", "◉"},
        {"checkmark.circle.fill", "✔"}, {"arrow.right", "→"}};
    for (const auto& entry : glyphs) {
        if (std::strcmp(entry.name, symbol) == 0) {
            return QString::fromUtf8(entry.glyph);
        }
    }
    return QStringLiteral("•");
}

bool tourReducesMotion()
{
    return desktopReducesMotion();
}

void animateEntrance(QWidget* widget, int milliseconds, int easing, bool dropsIn)
{
    if (!widget->isVisible() || tourReducesMotion()) {
        return;
    }
    if (auto* running = widget->findChild<QVariantAnimation*>(QStringLiteral("entrance"), Qt::FindDirectChildrenOnly)) {
        // Its finished handler runs within this call and removes the old effect before the new one
        // is installed.
        running->setCurrentTime(running->totalDuration()); // one entrance at a time
    }
    auto* effect = new EntranceEffect(dropsIn, widget);
    widget->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(widget);
    animation->setObjectName(QStringLiteral("entrance"));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(QEasingCurve::Type(easing));
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
        [effect](const QVariant& value) { effect->setProgress(value.toDouble()); });
    const QPointer<QWidget> target(widget);
    QObject::connect(animation, &QVariantAnimation::finished, widget, [target, effect] {
        // Only the effect of this entrance is removed; one that was set on the widget since then
        // stays.
        if (target && target->graphicsEffect() == effect) {
            target->setGraphicsEffect(nullptr); // deletes the effect
        }
    });
    new EndWhenHidden(animation, widget);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace quillfen
