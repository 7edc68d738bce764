#include "Quillfen/Onboarding/Views/OnboardingStyle.h"

#include <QLabel>

#include <cstdlib>
#include <cstring>

namespace quillfen {

QLabel* tourLabel(const QString& text, QWidget* parent, double pointSize, int weight, double opacity)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(opacity));
    label->setTextFormat(Qt::PlainText);
    return label;
}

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
    const char* value = std::getenv("QUILLFEN_REDUCE_MOTION");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace quillfen
