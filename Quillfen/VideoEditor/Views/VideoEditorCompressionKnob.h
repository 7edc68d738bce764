#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> and <concepts> (reached through the
// model's headers) before them.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"

#include <QColor>
#include <QPoint>
#include <QWidget>

namespace quillfen {

// The compression dial of a clip's audio settings: a small dial with four detents (off, gentle,
// balanced, strong) and the preset's name beside it. Dragged (every 20 points right or up is one detent
// more), double-clicked to reset, stepped with the arrow keys while focused, adjusted through
// accessibility. The owner sets the value with `setSelection` and hears the user's changes through
// `selectionChanged`.
class VideoEditorCompressionKnob final : public QWidget {
    Q_OBJECT

public:
    VideoEditorCompressionKnob(QColor ink, QColor accent, QWidget* parent = nullptr);

    VideoEditorCompression selection() const { return m_selection; }
    // Shows `value` (the owner's side of the binding; no signal).
    void setSelection(VideoEditorCompression value);
    // The one way the control changes the value: the position clamped to 0...3; a new value is written
    // and announced, an unchanged one is not.
    void select(int position);
    int position() const { return static_cast<int>(m_selection); }
    // The position when the current drag began; none outside a drag.
    std::optional<int> dragStart() const { return m_dragStart; }

    // The application-wide font scale the label is drawn at (1 unless set).
    void setFontScale(double scale);

    // "Off", "Gentle", "Balanced", "Strong", localised.
    static QString label(VideoEditorCompression value);

signals:
    void selectionChanged(VideoEditorCompression value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool onDial(QPointF point) const;
    void drag(QPointF point);

    QColor m_ink;
    QColor m_accent;
    VideoEditorCompression m_selection = VideoEditorCompression::off;
    std::optional<int> m_dragStart;
    std::optional<QPointF> m_pressPoint;
    double m_fontScale = 1;
};

} // namespace quillfen
