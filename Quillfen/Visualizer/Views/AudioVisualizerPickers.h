#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Visualizer/AudioVisualizerPreset.h"

#include <QWidget>

#include <functional>

namespace quillfen {

// A row of one dot per preset, in the presets' order, after the chosen preset's name in upper case;
// the chosen dot is brighter. A click on a dot chooses its preset through `onSelect`.
class AudioVisualizerPresetPicker final : public QWidget {
    Q_OBJECT

public:
    AudioVisualizerPresetPicker(
        const DesktopDashboardPalette& palette, double fontScale, bool isExpanded, QWidget* parent = nullptr);

    std::function<void(AudioVisualizerPreset)> onSelect;
    void setSelection(AudioVisualizerPreset preset);
    // The palette and text size of a restyled card.
    void setStyle(const DesktopDashboardPalette& palette, double fontScale);
    AudioVisualizerPreset selection() const { return m_selection; }
    // The hit area of a preset's dot.
    QRectF dotRect(AudioVisualizerPreset preset) const;
    // "Use <name> visualizer".
    static QString accessibilityLabel(AudioVisualizerPreset preset);
    // As high as the name's line (at least the dots' 10 pixels); a layout keeps that height.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    double nameWidth() const;
    int rowHeight() const;
    double dotWidth() const { return m_isExpanded ? 9 : 8; }
    double spacing() const { return m_isExpanded ? 3 : 2; }
    QFont nameFont() const;
    int presetAt(QPointF position) const;

    DesktopDashboardPalette m_palette;
    double m_fontScale;
    bool m_isExpanded;
    AudioVisualizerPreset m_selection = AudioVisualizerPreset::columns;
};

// Three round swatches, one per colour mode (a fading ink, a colour wheel, the theme colour), with a
// ring round the chosen one. A click chooses its mode through `onSelect`.
class AudioVisualizerColorModePicker final : public QWidget {
    Q_OBJECT

public:
    AudioVisualizerColorModePicker(
        const DesktopDashboardPalette& palette, QColor grayscaleColor, QColor themeColor, QWidget* parent = nullptr);

    std::function<void(AudioVisualizerColorMode)> onSelect;
    void setSelection(AudioVisualizerColorMode mode);
    void setThemeColor(QColor color);
    // The palette and fading ink of a restyled card.
    void setStyle(const DesktopDashboardPalette& palette, QColor grayscaleColor);
    AudioVisualizerColorMode selection() const { return m_selection; }
    QRectF swatchRect(AudioVisualizerColorMode mode) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    int modeAt(QPointF position) const;

    DesktopDashboardPalette m_palette;
    QColor m_grayscaleColor;
    QColor m_themeColor;
    AudioVisualizerColorMode m_selection = AudioVisualizerColorMode::grayscale;
};

} // namespace quillfen
