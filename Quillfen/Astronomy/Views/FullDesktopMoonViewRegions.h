#pragma once

// The regions of the moon module's Dera Dovodov view, each in a file of its own: the orbit stage with
// its gestures (FullDesktopMoonOrbitStage.cpp) and the planet positions and Mars mission card
// (FullDesktopMoonPlanetPanel.cpp). The view itself builds, lays out and styles them.

#include "Quillfen/Astronomy/Views/FullDesktopMoonView.h"

#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QPushButton;
class QVariantAnimation;

namespace quillfen {

// A card of the view: a rounded rectangle of the palette's surface under a thin material, with an
// outline of the ink at `outline`.
void paintMoonViewCard(
    QPainter& painter, const QRectF& rect, double radius, double outline, const DesktopDashboardPalette& palette);

// The orbital atlas: the planets' positions drawn top-down, turned by dragging around the Sun, tilted by
// dragging toward or away from it, zoomed by a pinch (or Ctrl and the wheel) and reset by a double
// click, with the gesture hint and its reset button at the bottom.
class FullDesktopMoonView::OrbitStage final : public QWidget {
public:
    explicit OrbitStage(FullDesktopMoonView& view);

    double effectiveZoom() const;
    double effectiveYaw() const;
    double effectiveTilt() const;
    bool showsReset() const;
    void resetAnimated();
    void refresh();

    // The gesture steps, for tests: a drag from `from` through `to`.
    void dragForTest(QPointF from, QPointF to);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeReset();
    void beginDrag(QPointF start);
    void moveDrag(QPointF location);
    void endDrag(QPointF location);
    void endPinch();

    FullDesktopMoonView& m_view;
    std::optional<QPointF> m_press;
    std::optional<OrbitalDragState> m_drag;
    double m_pinch = 1;
    bool m_pinching = false;
    QTimer m_pinchEnd;
    QPushButton* m_reset = nullptr;
    QVariantAnimation* m_animation = nullptr;
    std::array<double, 3> m_animated{1, -18, 42};
};

// The planet positions card: a row for each planet (a click selects it), then the selected body's
// details, the Moon's for the Earth and the mission geometry for Mars (a spinner while it is computed).
class FullDesktopMoonView::PlanetPanel final : public QWidget {
public:
    explicit PlanetPanel(FullDesktopMoonView& view);

    QRectF rowRect(std::size_t index) const;
    // The label/value rows of the details, for tests.
    std::vector<std::pair<QString, QString>> detailRows() const;
    // The notes drawn at the last painting (the mission estimates' and the card's footnote), each with
    // the rectangle its wrapped lines take.
    const std::vector<std::pair<QString, QRectF>>& drawnNotes() const { return m_drawnNotes; }
    void refresh();

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Draws the header, the rows and the details with rows `m_rowHeight` high; returns where they end.
    double paintContent(QPainter& painter, std::vector<std::pair<QString, QRectF>>* notes) const;

    FullDesktopMoonView& m_view;
    QTimer m_spinner;
    int m_spinnerStep = 0;
    // 29 points, less when the card is too short for everything at that height.
    double m_rowHeight = 29;
    std::vector<std::pair<QString, QRectF>> m_drawnNotes;
};

} // namespace quillfen
