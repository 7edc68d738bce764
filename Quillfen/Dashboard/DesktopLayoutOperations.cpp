/*
 * Carries out layout changes on the host's state and keeps the active preset slot in step with the
 * live layout. A single live edit goes through a host setter, whose change handler is expected to
 * call back into syncLayout(). A whole layout goes through applyDesktopLayout(), which holds those
 * syncs back until the last field is set. Edits for external displays in the separate mode go to a
 * preset slot instead, unless that slot is also the active one. The class keeps no state beyond
 * the host reference, so each operation reads the host afresh.
 */
#include "Quillfen/Dashboard/DesktopLayoutOperations.h"

#include "Quillfen/Dashboard/DesktopModuleSettings.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillfen {

std::string_view rawValue(DesktopModuleUsageEvent event)
{
    return event == DesktopModuleUsageEvent::expanded ? "expanded" : "full_desktop";
}

namespace {

// Brings any index into the preset range: -1 becomes 0 and 7 becomes 2. Callers still check the
// result against the actual list, which may hold fewer entries.
int clampedIndex(int index)
{
    return std::clamp(index, 0, DesktopLayoutOperations::presetCount - 1);
}

bool contains(const std::set<DesktopModule>& modules, DesktopModule module)
{
    return modules.count(module) != 0;
}

} // namespace

// MARK: Live layout and presentation

DesktopLayoutPreset DesktopLayoutOperations::currentDesktopLayout() const
{
    DesktopLayoutPreset layout;
    for (const DesktopModule module : allDesktopModules()) {
        if (m_host.showsModule(module)) {
            layout.visibleModules.insert(module);
        }
        // Sides are recorded for hidden modules too, so a module shown again later returns to its
        // own side.
        layout.moduleSides[module] = m_host.moduleSide(module);
    }
    layout.moduleOrder = normalizedModuleOrder(m_host.desktopModuleOrder());
    return layout;
}

void DesktopLayoutOperations::persistDesktopLayoutPresets()
{
    m_host.storeDesktopLayoutPresets(encodeDesktopLayoutPresets(m_host.desktopLayoutPresets()));
}

void DesktopLayoutOperations::syncActiveDesktopPreset()
{
    // While a preset is being applied the live layout is a mix of old and new, and copying it now
    // would overwrite the slot with that mix.
    if (m_host.isApplyingDesktopPreset()) {
        return;
    }
    const int index = m_host.activeDesktopPresetIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= m_host.desktopLayoutPresets().size()) {
        return;
    }
    // Replaces the slot first, since the write that follows encodes the host's whole preset list.
    m_host.replaceDesktopLayoutPreset(static_cast<std::size_t>(index), currentDesktopLayout());
    persistDesktopLayoutPresets();
}

void DesktopLayoutOperations::syncLayout()
{
    // The slot is updated before the refresh, so a layout callback that reads the presets finds
    // the new state.
    syncActiveDesktopPreset();
    if (!m_host.isApplyingDesktopPreset()) {
        m_host.refreshLayout();
    }
}

DesktopSide DesktopLayoutOperations::side(DesktopModule module) const
{
    return m_host.moduleSide(module);
}

void DesktopLayoutOperations::setSide(DesktopSide side, DesktopModule module)
{
    m_host.setModuleSide(module, side);
}

bool DesktopLayoutOperations::isModuleExpanded(DesktopModule module) const
{
    // A module's large state lives in one of two places: a flag of its own, or the single shared
    // expandedDesktopModule field.
    if (largePresentation(module) != DesktopModuleLargePresentation::expandedDesktopModule) {
        return m_host.largePresentationFlag(module);
    }
    return m_host.expandedDesktopModule() == module;
}

void DesktopLayoutOperations::collapseModule(std::optional<DesktopModule> module)
{
    // No module means collapse everything: the own flags and the shared field are all cleared.
    if (!module) {
        for (const DesktopModule withFlag : modulesWithOwnLargePresentationFlag) {
            m_host.setLargePresentationFlag(withFlag, false);
        }
        m_host.setExpandedDesktopModule(std::nullopt);
        return;
    }
    if (largePresentation(*module) != DesktopModuleLargePresentation::expandedDesktopModule) {
        m_host.setLargePresentationFlag(*module, false);
    }
    // Cleared only when it names this module, so collapsing one module leaves another one
    // expanded.
    if (m_host.expandedDesktopModule() == module) {
        m_host.setExpandedDesktopModule(std::nullopt);
    }
}

void DesktopLayoutOperations::expandModule(DesktopModule module)
{
    // Tested before the collapse below, which clears the state this check reads. Expanding an
    // already expanded module is not counted again.
    if (!isModuleExpanded(module)) {
        m_host.recordModuleUsage(module, DesktopModuleUsageEvent::expanded);
    }
    // Collapsing everything first keeps at most one module expanded, whichever of the two places
    // holds its state.
    collapseModule(std::nullopt);
    if (largePresentation(module) != DesktopModuleLargePresentation::expandedDesktopModule) {
        m_host.setLargePresentationFlag(module, true);
    } else {
        m_host.setExpandedDesktopModule(module);
    }
}

void DesktopLayoutOperations::showFullDesktopModule(DesktopModule module)
{
    if (m_host.fullDesktopModule() != module) {
        m_host.recordModuleUsage(module, DesktopModuleUsageEvent::fullDesktop);
    }
    m_host.setFullDesktopModule(module);
}

void DesktopLayoutOperations::exitFullDesktopModule()
{
    // With nothing to leave, the layout is still refreshed, so a caller can count on a refresh
    // either way.
    if (!m_host.fullDesktopModule()) {
        m_host.refreshLayout();
        return;
    }
    m_host.setFullDesktopModule(std::nullopt);
}

bool DesktopLayoutOperations::setModule(DesktopModule module, bool visible)
{
    // Already in the wanted state counts as success, and the host's change handler is not run.
    if (contains(currentDesktopLayout().visibleModules, module) == visible) {
        return true;
    }
    // Collapsed while still visible, so that no hidden module stays marked as expanded.
    if (!visible && isModuleExpanded(module)) {
        collapseModule(module);
    }
    m_host.setShowsModule(module, visible);
    return true;
}

bool DesktopLayoutOperations::moveModule(DesktopModule module, std::optional<DesktopModule> target, DesktopSide toSide)
{
    std::vector<DesktopModule> order = normalizedModuleOrder(m_host.desktopModuleOrder());
    // Taken out first so that it appears once after the insertion. A target equal to the module
    // itself is then no longer found, and the move falls back to the end of the side.
    std::erase(order, module);
    // This setter's handler may sync and refresh before the new order is set below; the order's
    // own handler then brings the slot up to date.
    if (side(module) != toSide) {
        setSide(toSide, module);
    }
    auto insertAt = order.end();
    const auto targetAt = target ? std::find(order.begin(), order.end(), *target) : order.end();
    if (targetAt != order.end()) {
        insertAt = targetAt;
    } else {
        // Without a usable target the module goes after the last one on the destination side. With
        // the order A left, B right, C left, D right, moving D to the left gives A, B, C, D, and
        // moving A to the right gives B, C, D, A. Hidden modules count too, and an empty side
        // leaves the position at the very end.
        const auto last
            = std::find_if(order.rbegin(), order.rend(), [&](DesktopModule m) { return side(m) == toSide; });
        if (last != order.rend()) {
            // The base of a reverse iterator points one past the element it refers to, which is
            // just the place to insert after it.
            insertAt = last.base();
        }
    }
    order.insert(insertAt, module);
    m_host.setDesktopModuleOrder(std::move(order));
    return true;
}

bool DesktopLayoutOperations::setVisibleModules(const std::set<DesktopModule>& modules)
{
    // Starts from the live layout so that sides and order are kept, and only visibility changes.
    DesktopLayoutPreset layout = currentDesktopLayout();
    layout.visibleModules.clear();
    for (const DesktopModule module : allDesktopModules()) {
        if (contains(modules, module)) {
            layout.visibleModules.insert(module);
        }
    }
    applyDesktopLayout(layout);
    return true;
}

void DesktopLayoutOperations::applyDesktopLayout(const DesktopLayoutPreset& layout)
{
    const DesktopLayoutPreset target = layout.normalized();
    // From here the change handlers neither sync nor refresh, so the many setters below cost one
    // sync and one refresh at the end.
    m_host.setApplyingDesktopPreset(true);
    for (const DesktopModule module : allDesktopModules()) {
        const bool visible = contains(target.visibleModules, module);
        // Setters are called only on a difference, as a host handler runs, with its key write and
        // side effects, even for an equal value.
        if (m_host.showsModule(module) != visible) {
            setModule(module, visible);
        }
        const DesktopSide targetSide = target.side(module);
        if (side(module) != targetSide) {
            setSide(targetSide, module);
        }
    }
    if (m_host.desktopModuleOrder() != target.moduleOrder) {
        m_host.setDesktopModuleOrder(target.moduleOrder);
    }
    // Must be cleared before the sync, which returns at once while the flag is set.
    m_host.setApplyingDesktopPreset(false);
    syncActiveDesktopPreset();
    m_host.refreshLayout();
}

// MARK: Presets

void DesktopLayoutOperations::selectDesktopPreset(int index)
{
    const int clamped = clampedIndex(index);
    const std::vector<DesktopLayoutPreset> presets = m_host.desktopLayoutPresets();
    if (clamped == m_host.activeDesktopPresetIndex() || static_cast<std::size_t>(clamped) >= presets.size()) {
        return;
    }
    // Saves the live layout into the slot being left, so it has to run while the active index
    // still points there.
    syncActiveDesktopPreset();
    // Changed before the layout is applied, because the sync at the end of applyDesktopLayout()
    // writes to whichever slot is active by then.
    m_host.setActiveDesktopPresetIndex(clamped);
    m_host.storeActiveDesktopPresetIndex(clamped);
    // The slot being entered is not touched by the sync of the slot being left.
    applyDesktopLayout(m_host.desktopLayoutPresets()[static_cast<std::size_t>(clamped)]);
}

void DesktopLayoutOperations::selectExternalDesktopPreset(int index)
{
    const int clamped = clampedIndex(index);
    if (clamped == m_host.externalDesktopPresetIndex()
        || static_cast<std::size_t>(clamped) >= m_host.desktopLayoutPresets().size()) {
        return;
    }
    // Only the index changes. The live layout belongs to the active preset and is left alone, and
    // the refresh lets the external displays pick up the other slot.
    m_host.setExternalDesktopPresetIndex(clamped);
    m_host.storeExternalDesktopPresetIndex(clamped);
    m_host.refreshLayout();
}

void DesktopLayoutOperations::selectDesktopPreset(int index, DesktopDisplayContext context)
{
    if (editsExternalPreset(context)) {
        selectExternalDesktopPreset(index);
    } else {
        selectDesktopPreset(index);
    }
}

int DesktopLayoutOperations::desktopPresetIndex(DesktopDisplayContext context) const
{
    return editsExternalPreset(context) ? m_host.externalDesktopPresetIndex() : m_host.activeDesktopPresetIndex();
}

DesktopLayoutPreset DesktopLayoutOperations::desktopLayout(DesktopDisplayContext context) const
{
    if (editsExternalPreset(context)) {
        const int index = m_host.externalDesktopPresetIndex();
        const std::vector<DesktopLayoutPreset> presets = m_host.desktopLayoutPresets();
        if (index >= 0 && static_cast<std::size_t>(index) < presets.size()) {
            return presets[static_cast<std::size_t>(index)].normalized();
        }
    }
    // Also the fallback when the external index has no slot, so callers get a usable layout in
    // every case.
    return currentDesktopLayout();
}

QString DesktopLayoutOperations::desktopPresetName(int index) const
{
    const int clamped = clampedIndex(index);
    const QStringList names = m_host.desktopPresetNames();
    return clamped < names.size() ? names[clamped] : QString();
}

QString DesktopLayoutOperations::desktopPresetDisplayName(int index) const
{
    const int clamped = clampedIndex(index);
    const QString name = desktopPresetName(clamped).trimmed();
    if (!name.isEmpty()) {
        return name;
    }
    // The marker is replaced as plain text, since it is not one of QString's numbered place
    // markers. Users count from one: index 0 shows as "Preset 1", in the locale's digits.
    QString format = QCoreApplication::translate("DesktopLayoutPreset", "Preset %d");
    return format.replace(QStringLiteral("%d"), QLocale().toString(clamped + 1));
}

QString DesktopLayoutOperations::desktopPresetTitle(DesktopDisplayContext context) const
{
    const QString name = desktopPresetName(desktopPresetIndex(context)).trimmed();
    return name.isEmpty() ? QCoreApplication::translate("DesktopLayoutPreset", "ZENTROVA") : name;
}

void DesktopLayoutOperations::renameDesktopPreset(int index, const QString& name)
{
    const int clamped = clampedIndex(index);
    QStringList names = m_host.desktopPresetNames();
    if (clamped >= names.size()) {
        return;
    }
    // Shortened before the comparison, so a name that differs only beyond the limit causes no
    // write. An empty name is accepted and brings the numbered display name back.
    const QString truncated = truncatedPresetName(name);
    if (truncated == names[clamped]) {
        return;
    }
    names[clamped] = truncated;
    m_host.setDesktopPresetNames(names);
    m_host.storeDesktopPresetNames(names);
}

bool DesktopLayoutOperations::setModule(DesktopModule module, bool visible, DesktopDisplayContext context)
{
    if (!editsExternalPreset(context)) {
        return setModule(module, visible);
    }
    if (contains(desktopLayout(context).visibleModules, module) == visible) {
        return true;
    }
    editExternalPreset([&](DesktopLayoutPreset& preset) {
        if (visible) {
            preset.visibleModules.insert(module);
        } else {
            preset.visibleModules.erase(module);
        }
    });
    return true;
}

bool DesktopLayoutOperations::setModuleSide(DesktopModule module, DesktopSide toSide, DesktopDisplayContext context)
{
    const DesktopLayoutPreset layout = desktopLayout(context);
    // False means nothing to do: the module is already visible on that side. A hidden module goes
    // on even if its side matches, because this operation also shows it.
    if (contains(layout.visibleModules, module) && layout.side(module) == toSide) {
        return false;
    }
    const auto edit = [&](DesktopLayoutPreset& preset) {
        preset.visibleModules.insert(module);
        preset.move(module, std::nullopt, toSide);
    };
    if (editsExternalPreset(context)) {
        editExternalPreset(edit);
    } else {
        // The live change goes through a whole layout, so that visibility, side and order arrive
        // together with a single refresh.
        DesktopLayoutPreset edited = layout;
        edit(edited);
        applyDesktopLayout(edited);
    }
    return true;
}

bool DesktopLayoutOperations::moveModule(
    DesktopModule module, std::optional<DesktopModule> target, DesktopSide toSide, DesktopDisplayContext context)
{
    if (!editsExternalPreset(context)) {
        return moveModule(module, target, toSide);
    }
    editExternalPreset([&](DesktopLayoutPreset& preset) { preset.move(module, target, toSide); });
    return true;
}

bool DesktopLayoutOperations::editsExternalPreset(DesktopDisplayContext context) const
{
    return usesExternalPreset(m_host.desktopDisplayMode(), context);
}

void DesktopLayoutOperations::editExternalPreset(const std::function<void(DesktopLayoutPreset&)>& edit)
{
    const int index = m_host.externalDesktopPresetIndex();
    const std::vector<DesktopLayoutPreset> presets = m_host.desktopLayoutPresets();
    if (index < 0 || static_cast<std::size_t>(index) >= presets.size()) {
        return;
    }
    if (index == m_host.activeDesktopPresetIndex()) {
        // The external displays share the built-in display's preset: edit the live layout, and the
        // sync fills the slot.
        DesktopLayoutPreset layout = currentDesktopLayout();
        edit(layout);
        applyDesktopLayout(layout);
        return;
    }
    // A copy is edited, and the host sees the change only through the replacement below. The live
    // layout is not involved, so the slot is written and refreshed here rather than by a change
    // handler.
    DesktopLayoutPreset preset = presets[static_cast<std::size_t>(index)];
    edit(preset);
    m_host.replaceDesktopLayoutPreset(static_cast<std::size_t>(index), preset.normalized());
    persistDesktopLayoutPresets();
    m_host.refreshLayout();
}

// MARK: Start-up

void DesktopLayoutOperations::loadDesktopLayoutPresets(const std::optional<std::string>& storedData)
{
    // Captured before the stored presets are installed, as it becomes the active slot, or all the
    // slots when nothing usable is stored.
    const DesktopLayoutPreset live = currentDesktopLayout();
    std::optional<std::vector<DesktopLayoutPreset>> stored;
    if (storedData) {
        auto decoded = decodeDesktopLayoutPresets(*storedData);
        if (decoded && decoded.value().size() == static_cast<std::size_t>(presetCount)) {
            stored = std::move(decoded).value();
        }
    }
    if (stored) {
        for (DesktopLayoutPreset& preset : *stored) {
            preset = preset.normalized();
        }
        m_host.setDesktopLayoutPresets(std::move(*stored));
        const int active = m_host.activeDesktopPresetIndex();
        // An index outside the range leaves the stored presets as they are, with none taking the
        // live layout.
        if (active >= 0 && active < presetCount) {
            m_host.replaceDesktopLayoutPreset(static_cast<std::size_t>(active), live);
        }
    } else {
        // Parentheses matter here: they ask for presetCount copies of the live layout.
        m_host.setDesktopLayoutPresets(std::vector<DesktopLayoutPreset>(presetCount, live));
    }
    persistDesktopLayoutPresets();
}

int DesktopLayoutOperations::clampedPresetIndex(std::int64_t stored)
{
    // Clamped in 64 bits before narrowing: a stored 4294967297 becomes 2, whereas narrowing first
    // would wrap it to 1.
    return static_cast<int>(std::clamp<std::int64_t>(stored, 0, presetCount - 1));
}

QStringList DesktopLayoutOperations::desktopPresetNamesFromStored(const QStringList& stored)
{
    QStringList names;
    for (int i = 0; i < presetCount; ++i) {
        // Surplus stored names are dropped and missing ones become empty, which the display name
        // later replaces with a numbered one.
        names.append(i < stored.size() ? truncatedPresetName(stored[i]) : QString());
    }
    return names;
}

QString DesktopLayoutOperations::truncatedPresetName(const QString& name)
{
    // Cuts between grapheme clusters, so an emoji or a letter with combining accents counts as one
    // character and is not split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    int characters = 0;
    qsizetype end = 0;
    while (characters < maximumPresetNameLength) {
        const qsizetype next = finder.toNextBoundary();
        // The text ended within the limit, so the name comes back whole. A name of five characters
        // stops here on the sixth call, and an empty one on the first.
        if (next < 0) {
            return name;
        }
        end = next;
        ++characters;
    }
    return name.left(end);
}

} // namespace quillfen
