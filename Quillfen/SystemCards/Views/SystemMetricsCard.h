#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/SystemCards/SystemMetricsCardText.h"

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace quillfen {

class AppModel;
struct DesktopModuleContentContext;

// One tile of the system metrics card: title, value, bar and caption, drawn in the palette's ink (or
// orange while it warns).
class SystemMetricTile final : public QWidget {
public:
    SystemMetricTile(SystemMetric metric, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent);

    SystemMetric metric() const { return m_metric; }
    const SystemMetricTileText& text() const { return m_text; }
    void setText(SystemMetricTileText text);
    // The colour of the value and the bar: orange at 0.92 while warning, else ink at `opacity`.
    QColor accentColor(double opacity) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The title as the tile draws it at its width: whole, or cut with an ellipsis where even the
    // smallest size of the memory pressure title does not fit.
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    // The title's font at the tile's width: the memory pressure title shrinks to 0.7 of its size
    // before it is cut.
    QFont fittedTitleFont() const;
    QFont valueFont() const;
    QFont captionFont() const;

    SystemMetric m_metric;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    SystemMetricTileText m_text;
};

// The system metrics card below its title row: the memory pressure, CPU and disk tiles side by side,
// the rows of the program's own use that are switched on, and, while a keep-awake session runs, the
// session's section. It only reads the model and follows every value it shows.
class SystemMetricsCard final : public QWidget {
public:
    SystemMetricsCard(AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent);

    const std::vector<SystemMetricTile*>& tiles() const { return m_tiles; }
    // The own-use rows shown: label and value each.
    std::vector<ResourceUsageRowText> rowTexts() const;
    bool showsKeepAwakeSection() const { return m_sessionSection != nullptr; }

private:
    void refresh();
    void scheduleRefresh();

    AppModel& m_model;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    std::vector<SystemMetricTile*> m_tiles;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<ResourceUsageRowText> m_rowTexts;
    // Each own-use row's label and value.
    std::vector<std::pair<QLabel*, QLabel*>> m_rowLabels;
    QWidget* m_sessionSection = nullptr;
    ObservationTracking m_tracking;
    bool m_refreshScheduled = false;
};

// The keep-awake section the card shows last while a session runs, made by the session's own views
// (none registered: the card shows no section).
using KeepAwakeSessionSectionFactory
    = std::function<QWidget*(AppModel&, const DesktopDashboardPalette&, double fontScale, QWidget* parent)>;
void registerKeepAwakeSessionSection(KeepAwakeSessionSectionFactory factory);

// Makes the card for the dashboard's `systemMetrics` module: the program calls this once, before the
// dashboard is built.
void registerSystemMetricsCard();

} // namespace quillfen
