#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstddef>

#include "Quillfen/Astronomy/StarMapState.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QWidget>

#include <optional>
#include <vector>

class QPushButton;

namespace quillfen {

// The star map's chart area: the projected sky with pan (drag), zoom (pinch or Ctrl+wheel), a click
// that selects the nearest visible star and a double click that resets the view; "Mapping the sky…"
// while a snapshot is computed and the catalogue failure with a Retry button. It keeps the snapshot
// current with a load for every new request, cancelling the previous one.
class StarMapWorkspaceView final : public QWidget {
    Q_OBJECT

public:
    StarMapWorkspaceView(StarMapState& state, const DesktopDashboardPalette& palette, QWidget* parent = nullptr);
    ~StarMapWorkspaceView() override;

    // A request equal to the current one changes nothing; another one starts a new load.
    void setRequest(const StarMapRequest& request);
    void setPalette(const DesktopDashboardPalette& palette);
    const std::optional<StarMapRequest>& request() const { return m_request; }

    // The click selection, in the view's coordinates.
    void selectNearestStar(QPointF location);
    QPushButton* retryButton() const { return m_retry; }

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
    void startLoad();
    void endPinch();
    void followState();

    StarMapState& m_state;
    DesktopDashboardPalette m_palette;
    std::optional<StarMapRequest> m_request;
    TaskHandle m_load;
    std::vector<ObserverConnection> m_connections;
    QPushButton* m_retry = nullptr;
    // Live gestures.
    std::optional<QPointF> m_pressLocation;
    QPointF m_dragTranslation;
    bool m_dragging = false;
    double m_magnification = 1;
    bool m_pinching = false;
    class QTimer* m_pinchEnd = nullptr;
};

} // namespace quillfen
