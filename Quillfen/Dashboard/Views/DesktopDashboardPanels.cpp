/*
 * Owns the dashboard's column windows, one for each target screen, display context and side, and
 * keeps them in step with the screens, the model and the user's drags. Screen signals, update
 * offers and card size changes lead to updatePanels, which matches the panel map to the screens,
 * resizes the columns, stores their places, aligns the pairs and then shows or hides them. The
 * model's handlers, once installModelHandlers has set them, bring in corner changes, grid snapping
 * and drags. During a drag, grid windows cover the screens and the dragged column takes its
 * partner along.
 */
#include "Quillfen/Dashboard/Views/DesktopDashboardPanels.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DashboardColumnPlacement.h"
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/Views/DashboardColumnEditing.h"
#include "Quillfen/Dashboard/Views/DashboardUpdateOffer.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfen {

namespace {

DesktopSide otherSide(DesktopSide side)
{
    return side == DesktopSide::left ? DesktopSide::right : DesktopSide::left;
}

QString sideTitle(DesktopSide side)
{
    return side == DesktopSide::left ? QStringLiteral("Left") : QStringLiteral("Right");
}

} // namespace

DesktopDashboardPanels::DesktopDashboardPanels(AppModel& model, const ScreenProvider& screens, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_screens(screens)
{
    // The cast gives null under a plain QCoreApplication, and then no screen is watched. Screens
    // present now are connected in the loop below and later ones through screenAdded, so both
    // kinds report changes of geometry.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const auto follow = [this] { updatePanels(); };
        const auto watch = [this, follow](QScreen* screen) {
            connect(screen, &QScreen::geometryChanged, this, follow);
            connect(screen, &QScreen::availableGeometryChanged, this, follow);
        };
        connect(application, &QGuiApplication::screenAdded, this, [this, watch, follow](QScreen* screen) {
            watch(screen);
            follow();
        });
        connect(application, &QGuiApplication::screenRemoved, this, follow);
        for (QScreen* screen : QGuiApplication::screens()) {
            watch(screen);
        }
    }
    // The column that carries the update button is taller while an update is on offer: the columns are
    // laid out again, on a later turn of the event loop, whenever that turns on or off.
    if (const auto* version = dashboardUpdateOffer().availableVersion) {
        // The offer has to be set before this object is made, since the observer is attached only
        // here.
        m_updateAvailable = version->peek().has_value();
        version->observe(this, [this, version] {
            const bool available = version->peek().has_value();
            // Only the change between offered and not offered matters: a newer version replacing
            // one already on offer starts no layout.
            if (available == m_updateAvailable) {
                return;
            }
            m_updateAvailable = available;
            // With this object as the timer's context, the call is dropped if the object is
            // destroyed first.
            QTimer::singleShot(0, this, [this] { updatePanels(); });
        });
    }
}

DesktopDashboardPanels::~DesktopDashboardPanels()
{
    removeGridPanels();
}

// Until this runs, corner changes, snapping changes and drags reported through the model do not
// reach this object.
void DesktopDashboardPanels::installModelHandlers()
{
    m_model.desktopMonitorPositionHandler = [this](DesktopCorner corner) { resetColumnPositions(corner); };
    m_model.desktopMonitorGridSnappingHandler = [this](bool snapping) { saveColumnOrigins(snapping); };
    m_model.desktopLayoutFitValidator = [this](const DesktopLayoutPreset& layout, DesktopDisplayContext context) {
        return layoutFits(layout, context);
    };
    m_model.desktopColumnDragBeganHandler
        = [this](DesktopSide side, const std::string& screenID) { beginColumnDrag(side, screenID); };
    m_model.desktopColumnDragEndedHandler
        = [this](DesktopSide side, const std::string& screenID) { endColumnDrag(side, screenID); };
}

// Returns a copy in map order, so callers can loop over it while they move and save the panels
// themselves.
std::vector<DesktopPanelKey> DesktopDashboardPanels::keys() const
{
    std::vector<DesktopPanelKey> keys;
    for (const auto& [key, entry] : m_panels) {
        keys.push_back(key);
    }
    return keys;
}

// The pointer is borrowed: it goes stale when synchronizePanelsWithScreens erases the entry, and
// so does the one columnView returns, because the view is a child of the panel.
TopEdgeMovableDesktopPanel* DesktopDashboardPanels::panel(const DesktopPanelKey& key) const
{
    const auto found = m_panels.find(key);
    return found == m_panels.end() ? nullptr : found->second.panel.get();
}

DesktopDashboardView* DesktopDashboardPanels::columnView(const DesktopPanelKey& key) const
{
    const auto found = m_panels.find(key);
    return found == m_panels.end() ? nullptr : found->second.view;
}

double DesktopDashboardPanels::availableHeight(const Entry& entry) const
{
    return maximumColumnPanelHeight(entry.target.screen.visibleFrame.height());
}

// The place is stored by screen and side; the key's display context takes no part.
void DesktopDashboardPanels::save(const DesktopPanelKey& key, const Entry& entry)
{
    storeColumnOrigin(m_model.defaults(), entry.panel->dashboardFrame(), key.screenID, key.side);
}

// Builds one column window and hands its view back through `view`. The panel owns the view as its
// Qt parent, so the bare pointer the caller stores beside it must not be deleted.
std::unique_ptr<TopEdgeMovableDesktopPanel> DesktopDashboardPanels::makeDashboardPanel(
    const DesktopScreenTarget& target, DesktopSide side, DesktopDashboardView*& view)
{
    const double maximumHeight = maximumColumnPanelHeight(target.screen.visibleFrame.height());
    const double height = columnPanelHeight(m_model, side, target.context, maximumHeight);
    auto panel = std::make_unique<TopEdgeMovableDesktopPanel>(m_screens);
    panel->setWindowTitle(QStringLiteral("Zentrova Desktop Dashboard ") + sideTitle(side));
    panel->setObjectName(QStringLiteral("dashboardColumn") + sideTitle(side));
    followOpaqueDesktopBackdrop(*panel, m_model);
    DesktopDashboardView::Configuration configuration;
    configuration.side = side;
    configuration.displayContext = target.context;
    configuration.displayID = target.id;
    configuration.maximumPanelHeight = maximumHeight;
    view = new DesktopDashboardView(m_model, configuration, panel.get());
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    const ColumnPlacement placement = positionColumnPanel(m_model.defaults(), target.screen, target.id, side,
        target.context, m_model.desktopCorner.peek(), m_model.snapsDesktopColumnsToGrid.peek(),
        ScreenSize{dashboardColumnWidth, height});
    // A centred panel gets only a size here, with the height rounded to whole pixels (412.6
    // becomes 413), and then centres itself. In the other case the frame brings place and size
    // together.
    if (placement.kind == ColumnPlacement::Kind::center) {
        panel->setFixedSize(static_cast<int>(dashboardColumnWidth), static_cast<int>(std::lround(height)));
        panel->centerOnScreen();
    } else {
        panel->setFixedDashboardFrame(placement.frame);
    }
    // The window is made once its place is known, so that it never stands in the screen's corner.
    panel->applyDesktopPanelConfiguration();
    panel->setPanelScreen(target.screen);
    // Connected after the first placement, so the moves made above do not reach panelDidMove. The
    // raw pointer lets that method tell the dragged panel from the others.
    connect(panel.get(), &TopEdgeMovableDesktopPanel::moved, this, [this, raw = panel.get()] { panelDidMove(raw); });
    // A card that grows or shrinks (a recording added, a project imported) changes the column's height:
    // the columns are laid out again, after the view's own rebuild has finished.
    connect(
        view, &DesktopDashboardView::preferredSizeChanged, this, [this] { updatePanels(); }, Qt::QueuedConnection);
    return panel;
}

// Brings the map in line with the screens in two passes: entries no longer wanted are hidden and
// erased, then missing ones are built and kept ones get their current screen. Two target screens
// make four entries, a left and a right column each.
void DesktopDashboardPanels::synchronizePanelsWithScreens()
{
    const auto targets = desktopScreenTargets(m_screens, m_model.desktopDisplayMode.peek());
    const int externalCount = static_cast<int>(splitDesktopScreens(m_screens).others.size());
    // Written only when it differs, since this runs on every layout pass.
    if (externalCount != m_model.connectedExternalDisplayCount.peek()) {
        m_model.connectedExternalDisplayCount.set(externalCount);
    }
    std::map<DesktopPanelKey, DesktopScreenTarget> wanted;
    for (const auto& target : targets) {
        for (const DesktopSide side : {DesktopSide::left, DesktopSide::right}) {
            wanted.emplace(DesktopPanelKey{target.id, side, target.context}, target);
        }
    }
    for (auto it = m_panels.begin(); it != m_panels.end();) {
        if (!wanted.contains(it->first)) {
            it->second.panel->orderOut();
            // Erasing returns the next entry, so the loop must not step again; stepping an erased
            // iterator would be undefined.
            it = m_panels.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& target : targets) {
        for (const DesktopSide side : {DesktopSide::left, DesktopSide::right}) {
            const DesktopPanelKey key{target.id, side, target.context};
            auto found = m_panels.find(key);
            if (found == m_panels.end()) {
                Entry entry;
                entry.target = target;
                entry.panel = makeDashboardPanel(target, side, entry.view);
                m_panels.emplace(key, std::move(entry));
            } else {
                found->second.target = target; // the screen may have moved or resized
                found->second.panel->setPanelScreen(target.screen);
            }
        }
    }
}

// The order matters. Screens come first, so that the entries hold their current targets; pairs are
// aligned only after both columns have their new heights; visibility comes last, so a new column
// appears at its settled place.
void DesktopDashboardPanels::updatePanels()
{
    synchronizePanelsWithScreens();
    const DesktopCorner corner = m_model.desktopCorner.peek();
    for (auto& [key, entry] : m_panels) {
        // The view gets the same limit that the height below is estimated with, so both work from
        // one figure.
        entry.view->setMaximumPanelHeight(availableHeight(entry));
        const double height = columnPanelHeight(m_model, key.side, key.context, availableHeight(entry));
        const ScreenSize size{dashboardColumnWidth, height};
        const ScreenRect frame = entry.panel->dashboardFrame();
        const ScreenPoint origin = resizedColumnOrigin(frame, height, corner, placementArea(entry.target.screen));
        // Placed and sized in one frame: a size alone would go out at the place the window system last
        // reported, which a window manager taking the window in reports from the corner of its frame.
        entry.panel->setFixedDashboardFrame(ScreenRect(origin, size));
        save(key, entry);
    }
    alignColumnPairs(quillfen::side(corner));
    applyPanelVisibility();
}

// Only records the wish; the windows change when applyPanelVisibility next runs, directly or
// through updatePanels.
void DesktopDashboardPanels::setVisible(bool visible)
{
    m_isVisible = visible;
}

// The left column follows m_isVisible alone. A right column without modules is hidden as well,
// except in arrange mode, where it has to be in sight for modules to be dropped on it.
void DesktopDashboardPanels::applyPanelVisibility()
{
    for (auto& [key, entry] : m_panels) {
        bool show = m_isVisible;
        if (show && key.side == DesktopSide::right) {
            show = m_model.isReorderingDesktopModules.peek()
                || columnHasModules(m_model.desktopLayout(key.context), DesktopSide::right);
        }
        if (show) {
            // A column already shown keeps its place among the desktop panels: laid out again (a card
            // grew or shrank), it does not come up over a module's panel that opened above it.
            if (!entry.panel->isVisible()) {
                entry.panel->orderFront();
            }
        } else {
            entry.panel->orderOut();
        }
    }
}

// Sizes are kept and only the origins are worked out again, from the corner, the side and the
// snapping flag. The places stored by earlier drags are overwritten.
void DesktopDashboardPanels::resetColumnPositions(DesktopCorner corner)
{
    for (auto& [key, entry] : m_panels) {
        const ScreenRect frame = entry.panel->dashboardFrame();
        const ScreenPoint origin = placedCornerColumnOrigin(
            entry.target.screen, frame.size, corner, key.side, m_model.snapsDesktopColumnsToGrid.peek());
        entry.panel->setDashboardFrame(ScreenRect(origin, frame.size));
        save(key, entry);
    }
    alignColumnPairs(quillfen::side(corner));
}

// Turning snapping on sends each column through the end of a drag, which places, stores and aligns
// it as if it had just been dropped. Turning it off stores the present places unchanged. The
// argument only picks the branch: endColumnDrag reads the flag from the model.
void DesktopDashboardPanels::saveColumnOrigins(bool snappingToGrid)
{
    const auto all = keys();
    for (const auto& key : all) {
        if (snappingToGrid) {
            endColumnDrag(key.side, key.screenID);
        } else {
            save(key, m_panels.at(key));
        }
    }
}

bool DesktopDashboardPanels::layoutFits(const DesktopLayoutPreset&, DesktopDisplayContext) const
{
    return true; // columns scroll what does not fit
}

// The display context is not compared, so the result is the first entry in map order with this
// side and screen.
std::optional<DesktopPanelKey> DesktopDashboardPanels::keyFor(DesktopSide side, const std::string& screenID) const
{
    for (const auto& [key, entry] : m_panels) {
        if (key.side == side && key.screenID == screenID) {
            return key;
        }
    }
    return std::nullopt;
}

// Grids left from an earlier drag are removed first, so they do not pile up. If no column matches,
// the dragged key stays empty and panelDidMove ignores the moves that follow.
void DesktopDashboardPanels::beginColumnDrag(DesktopSide side, const std::string& screenID)
{
    removeGridPanels();
    m_activelyDraggedKey = keyFor(side, screenID);
    const QColor lineColor = m_model.usesDarkDesktopAppearance.peek() ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 51);
    // Goes through the provider's whole screen list, not just the target screens, so a screen
    // without a column gets a grid too.
    for (const auto& screen : m_screens.screens()) {
        auto grid = std::make_unique<TopEdgeMovableDesktopPanel>(m_screens);
        // The flag lets input through at the window system and the attribute within Qt; without
        // them the grid lying over the screen could take the pointer from the drag.
        grid->setWindowFlag(Qt::WindowTransparentForInput);
        grid->setAttribute(Qt::WA_TransparentForMouseEvents);
        grid->setObjectName(QStringLiteral("dashboardGrid"));
        grid->setCoversWallpaper(false);
        auto* view = new DesktopColumnGridView(grid.get());
        view->lineColor = lineColor;
        auto* layout = new QVBoxLayout(grid.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        grid->setPanelScreen(screen);
        grid->setDashboardFrame(placementArea(screen));
        grid->orderFront();
        m_gridPanels.push_back(std::move(grid));
    }
    // The grids have just been ordered to the front, so the visible columns are raised above them
    // again. Hidden columns are left alone.
    for (auto& [key, entry] : m_panels) {
        if (entry.panel->isVisible()) {
            entry.panel->raise();
        }
    }
}

// Works out the final origin from where the panel was let go, stores it and then aligns the
// partner to it. saveColumnOrigins calls this too, without a drag before it.
void DesktopDashboardPanels::endColumnDrag(DesktopSide side, const std::string& screenID)
{
    removeGridPanels();
    if (const auto key = keyFor(side, screenID)) {
        Entry& entry = m_panels.at(*key);
        const ScreenPoint origin
            = droppedColumnOrigin(entry.panel->dashboardFrame(), placementArea(entry.target.screen), key->side,
                m_model.desktopCorner.peek(), m_model.snapsDesktopColumnsToGrid.peek());
        entry.panel->setDashboardFrameOrigin(origin);
        save(*key, entry);
        synchronizeColumnPair(*key);
    }
    // Cleared even when no column matched, so that later moves are not taken for part of a drag.
    m_activelyDraggedKey.reset();
}

// m_isVisible is left as it was, so the next updatePanels brings the columns back unless
// setVisible(false) came first.
void DesktopDashboardPanels::hidePanels()
{
    removeGridPanels();
    for (auto& [key, entry] : m_panels) {
        entry.panel->orderOut();
    }
}

void DesktopDashboardPanels::replayLaunchReveal()
{
    for (auto& [key, entry] : m_panels) {
        entry.view->replayLaunchReveal();
    }
}

// Only one key of a pair has the leading side, so a pair is aligned once and the other column does
// the adjusting.
void DesktopDashboardPanels::alignColumnPairs(DesktopSide leadingSide)
{
    for (const auto& key : keys()) {
        if (key.side == leadingSide) {
            synchronizeColumnPair(key);
        }
    }
}

// A pair is the two sides of one screen in one context. If either is missing, nothing is moved or
// stored.
void DesktopDashboardPanels::synchronizeColumnPair(const DesktopPanelKey& leadingKey)
{
    const auto leading = m_panels.find(leadingKey);
    const auto partner
        = m_panels.find(DesktopPanelKey{leadingKey.screenID, otherSide(leadingKey.side), leadingKey.context});
    if (leading == m_panels.end() || partner == m_panels.end()) {
        return;
    }
    // Setting the origins below can emit moved, which would come back through panelDidMove and
    // start this method again; the flag breaks that circle.
    m_isSynchronizingColumnPair = true;
    const ColumnPairOrigins origins = alignedColumnPair(leading->second.panel->dashboardFrame(),
        partner->second.panel->dashboardFrame(), placementArea(partner->second.target.screen));
    leading->second.panel->setDashboardFrameOrigin(origins.leading);
    partner->second.panel->setDashboardFrameOrigin(origins.partner);
    save(leading->first, leading->second);
    save(partner->first, partner->second);
    m_isSynchronizingColumnPair = false;
}

void DesktopDashboardPanels::removeGridPanels()
{
    for (auto& grid : m_gridPanels) {
        grid->orderOut();
    }
    m_gridPanels.clear();
}

// Acts only on the dragged column during a drag. Moves from resizing or a reset outside a drag are
// ignored, and so are the partner's own, which would otherwise make the follower lead.
void DesktopDashboardPanels::panelDidMove(TopEdgeMovableDesktopPanel* panel)
{
    if (m_isSynchronizingColumnPair || !m_activelyDraggedKey) {
        return;
    }
    const auto found = m_panels.find(*m_activelyDraggedKey);
    if (found != m_panels.end() && found->second.panel.get() == panel) {
        synchronizeColumnPair(*m_activelyDraggedKey);
    }
}

} // namespace quillfen
