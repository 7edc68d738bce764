/*
 * Answers the dashboard columns' questions from the application model and turns their clicks,
 * drops and searches into calls on it. The free functions keep no state of their own: they work
 * from the model's present layout and flags, and their get() reads let an observing view follow
 * what it used. For heights, one snapshot of the model is gathered and handed to the shared
 * estimate, while edits go through the model's own show, move, expand and collapse calls.
 * DashboardColumnHeaderState alone holds state, the rename in progress and the search text; a
 * rename is begun, then committed or cancelled.
 */
#include "Quillfen/Dashboard/Views/DashboardColumnEditing.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DashboardUpdateOffer.h"
#include "Quillfen/Recorder/RecorderCardText.h"
#include "Quillfen/VideoEditor/VideoEditorCardText.h"

#include <QCoreApplication>

#include <algorithm>

namespace quillfen {

namespace {

// Texts are looked up in the context DesktopDashboardView, because a free function has no class
// context of its own; under another context the translations filed there would not be found and
// the source text would show.
QString tr(const char* text)
{
    return QCoreApplication::translate("DesktopDashboardView", text);
}

// Both tests are needed: the layout answers with a side for a hidden module too, so the side alone
// would list modules that are switched off.
bool isShownOnSide(const DesktopLayoutPreset& layout, DesktopModule module, DesktopSide side)
{
    return layout.visibleModules.contains(module) && layout.side(module) == side;
}

} // namespace

DashboardEstimateState dashboardEstimateState(const AppModel& model)
{
    DashboardEstimateState state;
    state.updateAvailable = dashboardUpdateIsAvailable();
    state.appFontSize = model.appFontSize.get();
    state.isReorderingDesktopModules = model.isReorderingDesktopModules.get();
    state.clockIsAnalog = model.clockStyle.get() == DesktopClockStyle::analog;
    state.clockTimeZoneCount = static_cast<int>(model.clockTimeZoneIdentifiers.get().size());
    state.showsTimeZoneConverter = model.showsTimeZoneConverter.get();
    state.isTimeZoneConverterActive = model.isTimeZoneConverterActive.get();
    state.isSessionActive = model.session.get().has_value();
    // A flag counts as 0 or 1, so CPU and storage shown without memory give 2.
    state.enabledResourceReadoutCount = static_cast<int>(model.showsHalvaneCPU.get())
        + static_cast<int>(model.showsHalvaneMemory.get()) + static_cast<int>(model.showsHalvaneStorage.get());
    state.audioVisualizerIsDetached = model.audioVisualizerIsDetached.get();
    state.nowPlayingHasItem = model.systemAudioVisualizer().nowPlaying.item.get().has_value();
    state.earthquakeDisplayCount = model.earthquakeDisplayCount.get();
    const AudioRecorderService& recorder = model.audioRecorder();
    const int recordings = static_cast<int>(recorder.recordings.get().size());
    const int sources = static_cast<int>(recorder.requestedSources().size());
    const int statusLines = recorder.statusExtraLines.get();
    state.audioRecorderCardHeight = RecorderCardText::cardHeight(recordings, sources, false, statusLines);
    state.audioRecorderExpandedCardHeight = RecorderCardText::cardHeight(recordings, sources, true, statusLines);
    // A measured height counts only if it was taken at the text scale in force now. After a change
    // of font size the old measurement is passed over and the field keeps its default. The title
    // row and its spacing are added on top of what was measured.
    if (const auto measured = recorder.measuredCardHeight.get();
        measured && measured->fontScale == textScale(state.appFontSize)) {
        state.audioRecorderMeasuredCardHeight
            = measured->height + dashboardCardTitleRowHeight + dashboardCardTitleSpacing;
    }
    const VideoEditorModel& videoEditor = model.videoEditor();
    // Read so that a column follows what the media editor's card shows.
    (void)videoEditor.clips.get();
    (void)videoEditor.isAudioMode.get();
    (void)videoEditor.feedback.get();
    (void)videoEditor.exportResultMessage.get();
    state.videoEditorCardHeight = videoEditorCardHeight(videoEditor);
    state.todoItemCount = static_cast<int>(model.todoItems.get().size());
    state.todoItemsAreUnsaved = model.todoItemsAreUnsaved.get();
    state.aiChatIsDetached = model.aiChatIsDetached.get();
    state.vocabularyStudyDashboardHeight = model.vocabularyStudyDashboardHeight.get();
    state.weatherDashboardHeight = model.weatherDashboardHeight.get();
    state.weatherDashboardShowsForecast = model.weatherDashboardShowsForecast.get();
    state.desktopNote = noteLead(model.desktopNote.get());
    return state;
}

// Filters the module order in one walk, so the result keeps that order. A detached chat is dropped
// here and not in isShownOnSide, so addableModules still counts it as present in its column and
// does not offer it there.
std::vector<DesktopModule> columnModules(const AppModel& model, DesktopSide side, DesktopDisplayContext context)
{
    const DesktopLayoutPreset layout = model.desktopLayout(context);
    const bool chatDetached = model.aiChatIsDetached.get();
    // Read so that a column redraws when the visualizer detaches; it stays listed.
    (void)model.audioVisualizerIsDetached.get();
    std::vector<DesktopModule> modules;
    for (const DesktopModule module : layout.moduleOrder) {
        if (!isShownOnSide(layout, module, side)) {
            continue;
        }
        if (module == DesktopModule::aiChat && chatDetached) {
            continue;
        }
        modules.push_back(module);
    }
    return modules;
}

// Takes a new snapshot on each call, so the height follows the model's present state. The limit is
// passed on to the estimate, not applied here.
double columnPanelHeight(
    const AppModel& model, DesktopSide side, DesktopDisplayContext context, double maximumPanelHeight)
{
    return preferredColumnHeight(dashboardEstimateState(model), side, model.desktopLayout(context), maximumPanelHeight);
}

// Without the pin, moving the last module out of the right column would make the controls jump to
// the left in the middle of arranging. Outside arrange mode a pin is ignored and the layout
// decides.
DesktopSide arrangeControlSide(const AppModel& model, DesktopDisplayContext context)
{
    if (model.isReorderingDesktopModules.get()) {
        if (const auto pinned = model.desktopReorderingControlSide.get()) {
            return *pinned;
        }
    }
    return columnHasModules(model.desktopLayout(context), DesktopSide::right) ? DesktopSide::right : DesktopSide::left;
}

void toggleArrangeMode(AppModel& model, DesktopDisplayContext context)
{
    if (model.isReorderingDesktopModules.peek()) {
        model.isReorderingDesktopModules.set(false);
        if (model.desktopReorderingControlSide.peek()) {
            model.desktopReorderingControlSide.set(std::nullopt);
        }
        return;
    }
    const DesktopSide side
        = columnHasModules(model.desktopLayout(context), DesktopSide::right) ? DesktopSide::right : DesktopSide::left;
    // The side is pinned before the flag goes on, so whoever reacts to the flag already finds the
    // pin.
    model.desktopReorderingControlSide.set(side);
    model.isReorderingDesktopModules.set(true);
}

void removeModuleFromColumn(AppModel& model, DesktopModule module, DesktopDisplayContext context)
{
    model.setModule(module, false, context);
}

// The text is read as a module's raw value, and strings after the first are ignored. Without a
// target the test for a drop on itself is skipped, and the move becomes the same call that
// addModuleToColumn ends with.
bool dropDraggedModule(AppModel& model, const QStringList& dropped, std::optional<DesktopModule> target,
    DesktopSide side, DesktopDisplayContext context)
{
    if (dropped.isEmpty()) {
        return false;
    }
    const auto module = desktopModuleFromRawValue(dropped.first().toStdString());
    if (!module || (target && *module == *target)) {
        return false;
    }
    return model.moveModule(*module, target, side, context);
}

std::vector<DesktopModule> addableModules(const AppModel& model, DesktopSide side, DesktopDisplayContext context)
{
    const DesktopLayoutPreset layout = model.desktopLayout(context);
    std::vector<DesktopModule> modules;
    for (const DesktopModule module : allDesktopModules()) {
        if (!isShownOnSide(layout, module, side)) {
            modules.push_back(module);
        }
    }
    return modules;
}

// A hidden module is made visible first, and a refusal there ends the call before any move. A
// module already shown in the other column skips that step and only changes sides.
bool addModuleToColumn(AppModel& model, DesktopModule module, DesktopSide side, DesktopDisplayContext context)
{
    if (isShownOnSide(model.desktopLayout(context), module, side)) {
        return false;
    }
    if (!model.desktopLayout(context).visibleModules.contains(module) && !model.setModule(module, true, context)) {
        return false;
    }
    return model.moveModule(module, std::nullopt, side, context);
}

void toggleExpansion(AppModel& model, DesktopModule module)
{
    if (model.isModuleExpanded(module)) {
        model.collapseModule(module);
    } else {
        model.expandModule(module);
    }
}

// The name is filled in after translation, so a translated sentence can place it where its grammar
// needs it.
QString cardTitleButtonHelp(const AppModel& model, DesktopModule module)
{
    return (model.isModuleExpanded(module) ? tr("Close expanded %1") : tr("Expand %1")).arg(displayName(module));
}

void expandWeather(AppModel& model)
{
    // Records the expanded event unless weather is already expanded, collapses everything else and puts
    // weather into the expanded panel.
    model.expandModule(DesktopModule::weather);
}

// The full desktop is left first, since isModulePanelActive reports an ordinary panel as inactive
// for as long as a module fills it.
void showWeatherInExpandedPanel(AppModel& model)
{
    model.exitFullDesktopModule();
    expandWeather(model);
}

// Compares the expanded module itself, where toggleExpansion asks isModuleExpanded, whose answer
// also depends on the detached flags.
void toggleMoonExpansion(AppModel& model)
{
    if (model.expandedDesktopModule.peek() == DesktopModule::moon) {
        model.collapseModule(DesktopModule::moon);
        return;
    }
    model.expandModule(DesktopModule::moon);
}

void openInFullDesktop(AppModel& model, DesktopModule module)
{
    model.showFullDesktopModule(module);
}

bool showsWeatherPlaceholder(const AppModel& model)
{
    return model.expandedDesktopModule.get() == DesktopModule::weather
        || model.fullDesktopModule.get() == DesktopModule::weather;
}

// The first failing test ends the call, and the flag that failed has been read by then, so an
// observing view is told when the answer may turn true.
bool isModulePanelActive(const AppModel& model, DesktopModule module, bool overFullDesktop)
{
    if (!model.showsDesktopTemperaturePanel.get()) {
        return false;
    }
    if (model.fullDesktopModule.get().has_value() && !overFullDesktop) {
        return false;
    }
    // Observed reads of every flag the expansion answer depends on.
    (void)model.expandedDesktopModule.get();
    (void)model.audioVisualizerIsDetached.get();
    (void)model.aiChatIsDetached.get();
    if (!model.isModuleExpanded(module)) {
        return false;
    }
    return model.desktopLayout(DesktopDisplayContext::primary).visibleModules.contains(module);
}

// Spreads the items evenly over 0.32 seconds: with 4 cards the header starts at 0, the second card
// at 0.16 and the last at 0.32. Positions are clamped, so position 9 of 4 also gets 0.32. The
// early return keeps an empty column from dividing by zero, and multiplying by 0.32 first keeps
// the division out of integers.
double launchRevealDelay(int position, int moduleCount, bool reduceMotion)
{
    if (reduceMotion || moduleCount <= 0) {
        return 0;
    }
    const int clamped = std::min(std::max(position, 0), moduleCount);
    return 0.32 * clamped / moduleCount;
}

// Remembers the index now in force, so the commit renames this preset even if another has been
// selected by then.
void DashboardColumnHeaderState::beginPresetRename(const AppModel& model, DesktopDisplayContext context)
{
    m_editingPresetIndex = model.desktopPresetIndex(context);
    presetNameDraft = model.desktopPresetName(*m_editingPresetIndex);
    m_isEditingPresetName = true;
}

void DashboardColumnHeaderState::commitPresetRename(AppModel& model)
{
    if (!m_isEditingPresetName) {
        return;
    }
    if (m_editingPresetIndex) {
        model.renameDesktopPreset(*m_editingPresetIndex, presetNameDraft);
    }
    m_isEditingPresetName = false;
    m_editingPresetIndex.reset();
}

// The draft text stays behind unsaved; the next beginPresetRename overwrites it.
void DashboardColumnHeaderState::cancelPresetRename()
{
    if (!m_isEditingPresetName) {
        return;
    }
    m_isEditingPresetName = false;
    m_editingPresetIndex.reset();
}

void DashboardColumnHeaderState::selectPreset(AppModel& model, int index, DesktopDisplayContext context)
{
    commitPresetRename(model);
    model.selectDesktopPreset(index, context);
}

std::vector<DesktopModule> DashboardColumnHeaderState::searchResults() const
{
    return searchModules(moduleSearchQuery);
}

// The query is cleared only on success, so a failed attempt leaves the search as typed. A module
// already visible in either column stays where it is and is just expanded.
bool DashboardColumnHeaderState::openModuleFromSearch(
    AppModel& model, std::optional<DesktopModule> module, DesktopDisplayContext context)
{
    if (!module) {
        const auto results = searchResults();
        if (results.empty()) {
            return false;
        }
        module = results.front();
    }
    if (!model.desktopLayout(context).visibleModules.contains(*module)
        && !addModuleToColumn(model, *module, DesktopSide::left, context)) {
        return false;
    }
    model.expandModule(*module);
    moduleSearchQuery.clear();
    return true;
}

QString presetSelectorHelp(const AppModel& model, int index)
{
    return tr("Select %1").arg(model.desktopPresetDisplayName(index));
}

} // namespace quillfen
