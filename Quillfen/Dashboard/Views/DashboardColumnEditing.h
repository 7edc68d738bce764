#pragma once

#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/DesktopDisplayContext.h"
#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Dashboard/DesktopSide.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillfen {

class AppModel;

// What the dashboard columns do to the application model: which modules a column lists, arrange mode,
// moving, adding and removing modules, expanding them, the weather and moon controls, and whether a
// module's own panel is active. No widgets: the column view calls these, and so do the tests. Main
// thread only.

// The model's state as the height estimates read it.
DashboardEstimateState dashboardEstimateState(const AppModel& model);

// The modules of one column in the layout's order: visible, on this side (right when the layout names
// none), without the chat while it is detached.
std::vector<DesktopModule> columnModules(const AppModel& model, DesktopSide side, DesktopDisplayContext context);

// The panel height of one column of a screen whose tallest column may be `maximumPanelHeight`.
double columnPanelHeight(
    const AppModel& model, DesktopSide side, DesktopDisplayContext context, double maximumPanelHeight);

// The column that carries the arrange button and the preset selector: the pinned side while arranging,
// else right when the right column shows a module, else left.
DesktopSide arrangeControlSide(const AppModel& model, DesktopDisplayContext context);
void toggleArrangeMode(AppModel& model, DesktopDisplayContext context);

void removeModuleFromColumn(AppModel& model, DesktopModule module, DesktopDisplayContext context);

// A drop of dragged text on a tile (`target`) or on the add-module bar (no target). The first string
// names the module; an empty drop, an unknown name or a tile dropped on itself is refused.
bool dropDraggedModule(AppModel& model, const QStringList& dropped, std::optional<DesktopModule> target,
    DesktopSide side, DesktopDisplayContext context);

// Every module not shown in this column, in registry order (modules of the other column included).
std::vector<DesktopModule> addableModules(const AppModel& model, DesktopSide side, DesktopDisplayContext context);

// Shows the module in this column after its last module; false when it is already there.
bool addModuleToColumn(AppModel& model, DesktopModule module, DesktopSide side, DesktopDisplayContext context);

// The card title button: expands the module, or collapses it when it is shown large.
void toggleExpansion(AppModel& model, DesktopModule module);
QString cardTitleButtonHelp(const AppModel& model, DesktopModule module);

// Weather and moon.
void expandWeather(AppModel& model);
void showWeatherInExpandedPanel(AppModel& model);
void toggleMoonExpansion(AppModel& model);
void openInFullDesktop(AppModel& model, DesktopModule module);
// Whether the weather slot of a column shows the placeholder row (weather is open elsewhere).
bool showsWeatherPlaceholder(const AppModel& model);

// Whether a module's own panel may hold costly content: the dashboard is shown, nothing is in the full
// desktop, the module is shown large and it is visible in the primary display's layout.
// (`overFullDesktop`: for a panel that stays in sight over the full desktop, which does not make it
// inactive.)
bool isModulePanelActive(const AppModel& model, DesktopModule module, bool overFullDesktop = false);

// The launch reveal: the delay of the item at `position` (0 the header, 1... the cards) in a column of
// `moduleCount` cards, in seconds.
double launchRevealDelay(int position, int moduleCount, bool reduceMotion);

// The header's editing state: the preset name editor and the module search of one column.
class DashboardColumnHeaderState {
public:
    static constexpr int maximumSearchRows = 5;

    bool isEditingPresetName() const { return m_isEditingPresetName; }
    std::optional<int> editingPresetIndex() const { return m_editingPresetIndex; }
    QString presetNameDraft;
    QString moduleSearchQuery;

    void beginPresetRename(const AppModel& model, DesktopDisplayContext context);
    void commitPresetRename(AppModel& model);
    void cancelPresetRename();
    // Stores a pending rename, then makes the preset the one in force for the context.
    void selectPreset(AppModel& model, int index, DesktopDisplayContext context);

    // The ranked matches of the query; the list shows the first five.
    std::vector<DesktopModule> searchResults() const;
    // Opens the given module (or the first match) large, adding it to the left column first when it is
    // hidden; clears the query. False when nothing was opened.
    bool openModuleFromSearch(AppModel& model, std::optional<DesktopModule> module, DesktopDisplayContext context);

private:
    bool m_isEditingPresetName = false;
    std::optional<int> m_editingPresetIndex;
};

// "Select <preset display name>".
QString presetSelectorHelp(const AppModel& model, int index);

} // namespace quillfen
