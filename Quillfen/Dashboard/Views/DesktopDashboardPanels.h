#pragma once

#include "Quillfen/Dashboard/DesktopCorner.h"
#include "Quillfen/Dashboard/DesktopDisplayContext.h"
#include "Quillfen/Dashboard/DesktopLayoutPreset.h"
#include "Quillfen/Dashboard/DesktopScreens.h"
#include "Quillfen/Dashboard/DesktopSide.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace quillfen {

class AppModel;
class DesktopDashboardView;

// One column panel: the screen, side and display context it stands for.
struct DesktopPanelKey {
    std::string screenID;
    DesktopSide side = DesktopSide::left;
    DesktopDisplayContext context = DesktopDisplayContext::primary;

    friend bool operator==(const DesktopPanelKey&, const DesktopPanelKey&) = default;
    friend bool operator<(const DesktopPanelKey& a, const DesktopPanelKey& b)
    {
        return std::tie(a.screenID, a.side, a.context) < std::tie(b.screenID, b.side, b.context);
    }
};

// The dashboard's columns on the desktop: one panel per screen the display mode puts the dashboard on
// and per side, sized from the height estimates, placed in their corner or at their saved origin,
// snapped to the grid, kept paired at a common top edge, and shown or hidden with the dashboard. The
// application shell makes one for the model and the screens, sets `setVisible` and calls `updatePanels`
// when the dashboard's configuration changes; `installModelHandlers` connects the model's corner, grid,
// fit and column drag handlers to it. Screen changes and an update coming on offer or going are followed
// on its own. Main thread only.
class DesktopDashboardPanels final : public QObject {
    Q_OBJECT

public:
    DesktopDashboardPanels(AppModel& model, const ScreenProvider& screens, QObject* parent = nullptr);
    ~DesktopDashboardPanels() override;

    // Sets the model's desktopMonitorPositionHandler, desktopMonitorGridSnappingHandler,
    // desktopLayoutFitValidator, desktopColumnDragBeganHandler and desktopColumnDragEndedHandler.
    void installModelHandlers();

    // Adds and removes panels for the screens and the display mode, resizes and re-places them.
    void updatePanels();
    // Whether the columns may be shown (the dashboard is on and nothing is in the full desktop).
    void setVisible(bool visible);
    bool isVisible() const { return m_isVisible; }
    void applyPanelVisibility();
    void resetColumnPositions(DesktopCorner corner);
    void saveColumnOrigins(bool snappingToGrid);
    bool layoutFits(const DesktopLayoutPreset& layout, DesktopDisplayContext context) const;
    void beginColumnDrag(DesktopSide side, const std::string& screenID);
    void endColumnDrag(DesktopSide side, const std::string& screenID);
    // At termination: every panel and grid is hidden.
    void hidePanels();
    // When the personalised desktop opens: every column plays its fade-in again.
    void replayLaunchReveal();

    // Inspection.
    std::vector<DesktopPanelKey> keys() const;
    TopEdgeMovableDesktopPanel* panel(const DesktopPanelKey& key) const;
    DesktopDashboardView* columnView(const DesktopPanelKey& key) const;
    std::size_t gridPanelCount() const { return m_gridPanels.size(); }

private:
    struct Entry {
        std::unique_ptr<TopEdgeMovableDesktopPanel> panel;
        DesktopDashboardView* view = nullptr;
        DesktopScreenTarget target;
    };

    void synchronizePanelsWithScreens();
    std::unique_ptr<TopEdgeMovableDesktopPanel> makeDashboardPanel(
        const DesktopScreenTarget& target, DesktopSide side, DesktopDashboardView*& view);
    double availableHeight(const Entry& entry) const;
    void alignColumnPairs(DesktopSide leadingSide);
    void synchronizeColumnPair(const DesktopPanelKey& leadingKey);
    void removeGridPanels();
    void panelDidMove(TopEdgeMovableDesktopPanel* panel);
    std::optional<DesktopPanelKey> keyFor(DesktopSide side, const std::string& screenID) const;
    void save(const DesktopPanelKey& key, const Entry& entry);

    AppModel& m_model;
    const ScreenProvider& m_screens;
    std::map<DesktopPanelKey, Entry> m_panels;
    std::vector<std::unique_ptr<TopEdgeMovableDesktopPanel>> m_gridPanels;
    bool m_isVisible = false;
    std::optional<DesktopPanelKey> m_activelyDraggedKey;
    bool m_isSynchronizingColumnPair = false;
    // Whether an update was on offer at the last layout it caused: a column carrying the update button
    // is taller.
    bool m_updateAvailable = false;
};

} // namespace quillfen
