/*
 * Two small hand-painted pickers, one for the visualizer preset and one for its colour mode. A
 * click is turned into an index by a hit test and handed to `onSelect`; the picker does not change
 * its own choice, so the owner has to answer with `setSelection`, which repaints. Painting,
 * clicks, tooltips and the parts given to assistive technology take their places from the same
 * rectangle method, `dotRect` or `swatchRect`, so a change of layout belongs there and in the
 * matching `sizeHint`.
 */
#include "Quillfen/Visualizer/Views/AudioVisualizerPickers.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/AccessibleParts.h"

#include <QConicalGradient>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillfen {

namespace {

// Text without a translation in the "AudioVisualizer" context comes back unchanged, so the English
// display names serve as both lookup keys and fallback.
QString localized(const char* text)
{
    return QCoreApplication::translate("AudioVisualizer", text);
}

// The opacity replaces the ink's own alpha and is not multiplied with it.
QColor inkAt(const DesktopDashboardPalette& palette, double opacity)
{
    QColor color = palette.ink;
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// A picker's choice to assistive technology: a button with its name, "Selected" when it is the chosen
// one, at its place in the picker; pressing it chooses it.
AccessiblePart choicePart(QString name, bool selected, const QRectF& rect, std::function<void()> choose)
{
    AccessiblePart part;
    part.name = std::move(name);
    part.value = selected ? localized("Selected") : QString();
    part.rect = rect.toAlignedRect();
    part.selected = selected;
    part.press = std::move(choose);
    return part;
}

// Right only while `fractalTerrain` is the last enumerator and the values run from 0 without gaps;
// a preset added after it would leave `sizeHint` one dot too narrow.
constexpr int presetCount = static_cast<int>(AudioVisualizerPreset::fractalTerrain) + 1;
// The loops below cast 0, 1 and 2 to the colour mode, so this has to match the number of
// enumerators.
constexpr int modeCount = 3;
constexpr double swatchCell = 13;
constexpr double swatchSpacing = 4;

} // namespace

// MARK: Preset picker

AudioVisualizerPresetPicker::AudioVisualizerPresetPicker(
    const DesktopDashboardPalette& palette, double fontScale, bool isExpanded, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_isExpanded(isExpanded)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Every dot is a button of its own to assistive technology (given before anything asks for the
    // picker's own interface, which is kept once made).
    setAccessibleParts(this, [this] {
        std::vector<AccessiblePart> dots;
        // The list is built from the selection and geometry at the time of the call. `onSelect` is
        // likewise looked up at the press, so the owner may assign it after construction.
        for (const AudioVisualizerPreset preset : allAudioVisualizerPresets()) {
            dots.push_back(
                choicePart(accessibilityLabel(preset), preset == m_selection, dotRect(preset), [this, preset] {
                    if (onSelect) {
                        onSelect(preset);
                    }
                }));
        }
        return dots;
    });
    setAccessibleName(localized("Visualizer preset"));
}

void AudioVisualizerPresetPicker::setStyle(const DesktopDashboardPalette& palette, double fontScale)
{
    m_palette = palette;
    m_fontScale = fontScale;
    // The name's font follows the scale, so the row's height, and the expanded name's width, may
    // have changed with it.
    updateGeometry();
    update();
}

QString AudioVisualizerPresetPicker::accessibilityLabel(AudioVisualizerPreset preset)
{
    // The name is translated on its own first and then put into the translated sentence, which
    // lets a translation place %1 where its grammar needs it.
    return localized("Use %1 visualizer").arg(localized(displayName(preset)));
}

QFont AudioVisualizerPresetPicker::nameFont() const
{
    // The dashboard's sizes are pixels.
    QFont font;
    // Rounded to whole pixels, as 8 at a scale of 1.25 gives 10. The floor of 1 is there because
    // Qt takes only pixel sizes above zero.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(8 * m_fontScale))));
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.55);
    return font;
}

double AudioVisualizerPresetPicker::nameWidth() const
{
    // Compact, the name has a fixed 54 pixels, so the dots stay put when the choice changes.
    // Expanded, it has at least 72 and grows with a longer name, which moves the dots. The text
    // measured here has to be the one `paintEvent` draws: translated, then in upper case.
    return m_isExpanded
        ? std::max(72.0, QFontMetricsF(nameFont()).horizontalAdvance(localized(displayName(m_selection)).toUpper()))
        : 54;
}

QSize AudioVisualizerPresetPicker::sizeHint() const
{
    // Each dot brings the gap before it, so this ends exactly at the right edge of the last
    // `dotRect`.
    const double width = nameWidth() + presetCount * (spacing() + dotWidth());
    return {static_cast<int>(std::ceil(width)), rowHeight()};
}

QSize AudioVisualizerPresetPicker::minimumSizeHint() const
{
    // The zero width lets a layout make the row narrower than its hint; the dots do not move
    // closer then, as their places do not depend on the widget's width.
    return {0, rowHeight()};
}

int AudioVisualizerPresetPicker::rowHeight() const
{
    return std::max(10, static_cast<int>(std::ceil(QFontMetricsF(nameFont()).height())));
}

void AudioVisualizerPresetPicker::setSelection(AudioVisualizerPreset preset)
{
    // Setting the same preset again costs nothing. `onSelect` is not called from here, so an owner
    // can pass on its stored choice without setting off another change. The geometry is updated
    // because the expanded name's width follows the choice.
    if (preset != m_selection) {
        m_selection = preset;
        updateGeometry();
        update();
    }
}

QRectF AudioVisualizerPresetPicker::dotRect(AudioVisualizerPreset preset) const
{
    // The enumerator's value is the dot's index. Compact, value 3 starts at 54 + 2 + 3 * 10 = 86
    // and ends at 94; expanded with a 72 pixel name it starts at 72 + 3 + 3 * 12 = 111.
    const double x = nameWidth() + spacing() + static_cast<int>(preset) * (dotWidth() + spacing());
    return {x, (height() - 10) / 2.0, dotWidth(), 10};
}

// Gives the preset's value, or -1 where there is no dot: over the name, and in the gaps between
// dots, such as x = 95 in the compact row.
int AudioVisualizerPresetPicker::presetAt(QPointF position) const
{
    for (const AudioVisualizerPreset preset : allAudioVisualizerPresets()) {
        if (dotRect(preset).contains(position)) {
            return static_cast<int>(preset);
        }
    }
    return -1;
}

void AudioVisualizerPresetPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The name shrinks to 0.72 of its size before it is cut short.
    QFont font = nameFont();
    const QString name = localized(displayName(m_selection)).toUpper();
    const double available = nameWidth();
    const double natural = QFontMetricsF(font).horizontalAdvance(name);
    // Compact row only, since the expanded width already fits the name. A name of 60 pixels in 54
    // scales by 0.9, so 8 becomes 7.2 and is floored to 7. One of 100 would need 0.54, is held at
    // 0.72 and gets 5. The letter spacing is absolute and does not shrink, so the text may still
    // be too wide and is elided below.
    if (natural > available) {
        font.setPixelSize(
            std::max(1, static_cast<int>(std::floor(font.pixelSize() * std::max(available / natural, 0.72)))));
    }
    painter.setFont(font);
    painter.setPen(inkAt(m_palette, secondaryTextOpacity));
    const QRectF nameRect(0, 0, available, height());
    painter.drawText(
        nameRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font).elidedText(name, Qt::ElideRight, available));
    painter.setPen(Qt::NoPen);
    for (const AudioVisualizerPreset preset : allAudioVisualizerPresets()) {
        // The row's ink at 0.5 under the dot's own opacity.
        painter.setBrush(inkAt(m_palette, 0.5 * (preset == m_selection ? 0.78 : 0.22)));
        // The painted dot is 5 pixels across, inside a hit area of 8 or 9 by 10, so a near miss
        // still counts.
        painter.drawEllipse(dotRect(preset).center(), 2.5, 2.5);
    }
}

void AudioVisualizerPresetPicker::mousePressEvent(QMouseEvent* event)
{
    const int index = presetAt(event->position());
    if (index < 0) {
        // The base class ignores the press, which passes it on to the parent widget.
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (onSelect) {
        // The cast is valid because the index came from a preset in `presetAt`. `m_selection`
        // stays as it is until the owner calls `setSelection`.
        onSelect(static_cast<AudioVisualizerPreset>(index));
    }
}

bool AudioVisualizerPresetPicker::event(QEvent* event)
{
    // Handled here because the dots are not widgets, and an ordinary tooltip would give the whole
    // row a single text.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = presetAt(help->pos());
        if (index >= 0) {
            QToolTip::showText(
                help->globalPos(), localized(displayName(static_cast<AudioVisualizerPreset>(index))), this);
        } else {
            QToolTip::hideText();
            // An ignored tooltip event goes on to the parent, which can then show its own.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// MARK: Colour-mode picker

AudioVisualizerColorModePicker::AudioVisualizerColorModePicker(
    const DesktopDashboardPalette& palette, QColor grayscaleColor, QColor themeColor, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
    , m_grayscaleColor(grayscaleColor)
    , m_themeColor(themeColor)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // 3 * 13 + 2 * 4 = 47 pixels wide and 13 high, whatever the style, so no later setter has to
    // update the geometry.
    setFixedSize(sizeHint());
    // Every swatch is a button of its own to assistive technology (given first, as for the dots).
    setAccessibleParts(this, [this] {
        std::vector<AccessiblePart> swatches;
        for (int index = 0; index < modeCount; ++index) {
            const auto mode = static_cast<AudioVisualizerColorMode>(index);
            swatches.push_back(
                choicePart(localized(displayName(mode)), mode == m_selection, swatchRect(mode), [this, mode] {
                    if (onSelect) {
                        onSelect(mode);
                    }
                }));
        }
        return swatches;
    });
    setAccessibleName(localized("Visualizer colors"));
}

QSize AudioVisualizerColorModePicker::sizeHint() const
{
    return {static_cast<int>(modeCount * swatchCell + (modeCount - 1) * swatchSpacing), static_cast<int>(swatchCell)};
}

void AudioVisualizerColorModePicker::setStyle(const DesktopDashboardPalette& palette, QColor grayscaleColor)
{
    m_palette = palette;
    m_grayscaleColor = std::move(grayscaleColor);
    update();
}

void AudioVisualizerColorModePicker::setSelection(AudioVisualizerColorMode mode)
{
    if (mode != m_selection) {
        m_selection = mode;
        update();
    }
}

void AudioVisualizerColorModePicker::setThemeColor(QColor color)
{
    m_themeColor = color;
    update();
}

QRectF AudioVisualizerColorModePicker::swatchRect(AudioVisualizerColorMode mode) const
{
    // The swatches start at x = 0, 17 and 34, the last ending at 47.
    return {static_cast<int>(mode) * (swatchCell + swatchSpacing), (height() - swatchCell) / 2, swatchCell, swatchCell};
}

// Gives the mode's value, or -1 in the 4 pixel gaps between the cells.
int AudioVisualizerColorModePicker::modeAt(QPointF position) const
{
    for (int mode = 0; mode < modeCount; ++mode) {
        if (swatchRect(static_cast<AudioVisualizerColorMode>(mode)).contains(position)) {
            return mode;
        }
    }
    return -1;
}

void AudioVisualizerColorModePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int index = 0; index < modeCount; ++index) {
        const auto mode = static_cast<AudioVisualizerColorMode>(index);
        const QRectF cell = swatchRect(mode);
        const QPointF centre = cell.center();
        // The swatch fills 7 of the cell's 13 pixels. The rest is room for the ring, which reaches
        // 5.6 from the centre (radius 5 and half of its 1.2 pen) where the cell reaches 6.5.
        const QRectF swatch(centre.x() - 3.5, centre.y() - 3.5, 7, 7);
        QBrush brush;
        switch (mode) {
        case AudioVisualizerColorMode::grayscale: {
            QLinearGradient gradient(swatch.bottomLeft(), swatch.topRight());
            QColor faint = m_grayscaleColor;
            // Multiplied, so an ink that is already translucent fades in proportion: 0.8 becomes
            // 0.24.
            faint.setAlphaF(faint.alphaF() * 0.3F);
            gradient.setColorAt(0, faint);
            gradient.setColorAt(1, m_grayscaleColor);
            brush = QBrush(gradient);
            break;
        }
        case AudioVisualizerColorMode::colors: {
            // Red, yellow, green, cyan, blue, purple and back to red, clockwise from the right.
            QConicalGradient gradient(centre, 0);
            const QColor stops[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, QColor(128, 0, 128), Qt::red};
            for (int i = 0; i < 7; ++i) {
                // A conical gradient runs anticlockwise, so the positions count down from 1 to
                // turn it clockwise: yellow, at i = 1, lies at 5/6 of the turn, 60 degrees
                // clockwise from the right. Red at both 1 and 0 closes the circle without a seam.
                gradient.setColorAt(1 - i / 6.0, stops[i]);
            }
            brush = QBrush(gradient);
            break;
        }
        case AudioVisualizerColorMode::monochrome:
            brush = QBrush(m_themeColor);
            break;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.drawEllipse(swatch);
        if (mode == m_selection) {
            painter.setPen(QPen(inkAt(m_palette, 0.72), 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre, 5, 5);
        }
    }
}

void AudioVisualizerColorModePicker::mousePressEvent(QMouseEvent* event)
{
    const int index = modeAt(event->position());
    if (index < 0) {
        // A press between the swatches goes on to the parent, as in the preset picker.
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (onSelect) {
        onSelect(static_cast<AudioVisualizerColorMode>(index));
    }
}

bool AudioVisualizerColorModePicker::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The hit test needs the position within the widget, while the tooltip below is placed in
        // screen coordinates.
        const int index = modeAt(help->pos());
        if (index >= 0) {
            QToolTip::showText(
                help->globalPos(), localized(displayName(static_cast<AudioVisualizerColorMode>(index))), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace quillfen
