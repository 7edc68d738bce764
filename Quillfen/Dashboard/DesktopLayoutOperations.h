#pragma once

#include "Quillfen/Dashboard/DesktopDisplayContext.h"
#include "Quillfen/Dashboard/DesktopDisplayMode.h"
#include "Quillfen/Dashboard/DesktopLayoutPreset.h"
#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Dashboard/DesktopSide.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillfen {

// A module presentation counted by usage analytics: "expanded" or "full_desktop".
enum class DesktopModuleUsageEvent { expanded, fullDesktop };

std::string_view rawValue(DesktopModuleUsageEvent event);

// The layout state of the application model, as the layout operations see it. The model owns every
// field; the operations only read them and assign them through these calls.
//
// A `set...` call is an ordinary assignment of the model's property: observers hear of it only when the
// value differs, and the property's change handler runs every time. For the visibility flags, the sides
// and `desktopModuleOrder` that handler writes the key and then runs `DesktopLayoutOperations::syncLayout()`
// (plus the module's own side effects on hiding); for the four expanded flags, `expandedDesktopModule`
// and `fullDesktopModule` it refreshes the layout even when the value is unchanged; the detached flags
// write their key and refresh the layout. The preset fields have no change handler: the operations
// write their keys themselves through the `store...` calls.
class DesktopLayoutHost {
public:
    virtual ~DesktopLayoutHost() = default;

    // Live layout.
    virtual bool showsModule(DesktopModule module) const = 0;
    virtual void setShowsModule(DesktopModule module, bool visible) = 0;
    virtual DesktopSide moduleSide(DesktopModule module) const = 0;
    virtual void setModuleSide(DesktopModule module, DesktopSide side) = 0;
    virtual std::vector<DesktopModule> desktopModuleOrder() const = 0;
    virtual void setDesktopModuleOrder(std::vector<DesktopModule> order) = 0;

    // Large presentation. The flag calls are made only for modules with a flag of their own
    // (`largePresentationFlagName`).
    virtual bool largePresentationFlag(DesktopModule module) const = 0;
    virtual void setLargePresentationFlag(DesktopModule module, bool value) = 0;
    virtual std::optional<DesktopModule> expandedDesktopModule() const = 0;
    virtual void setExpandedDesktopModule(std::optional<DesktopModule> module) = 0;
    virtual std::optional<DesktopModule> fullDesktopModule() const = 0;
    virtual void setFullDesktopModule(std::optional<DesktopModule> module) = 0;

    // Presets.
    virtual DesktopDisplayMode desktopDisplayMode() const = 0;
    virtual int activeDesktopPresetIndex() const = 0;
    virtual void setActiveDesktopPresetIndex(int index) = 0;
    virtual int externalDesktopPresetIndex() const = 0;
    virtual void setExternalDesktopPresetIndex(int index) = 0;
    virtual QStringList desktopPresetNames() const = 0;
    virtual void setDesktopPresetNames(QStringList names) = 0;
    virtual std::vector<DesktopLayoutPreset> desktopLayoutPresets() const = 0;
    virtual void setDesktopLayoutPresets(std::vector<DesktopLayoutPreset> presets) = 0;
    // Replaces one slot in place; observers are told every time, with no equality test.
    virtual void replaceDesktopLayoutPreset(std::size_t index, DesktopLayoutPreset preset) = 0;
    virtual bool isApplyingDesktopPreset() const = 0;
    virtual void setApplyingDesktopPreset(bool applying) = 0;

    // Writes of the preset keys (see DesktopLayoutKeys).
    virtual void storeDesktopLayoutPresets(const std::string& jsonData) = 0;
    virtual void storeDesktopPresetNames(const QStringList& names) = 0;
    virtual void storeActiveDesktopPresetIndex(int index) = 0;
    virtual void storeExternalDesktopPresetIndex(int index) = 0;

    // Calls the shell's layout callback (`desktopMonitorConfigurationHandler`) when it is installed.
    virtual void refreshLayout() = 0;
    // Reports a module presentation to usage analytics.
    virtual void recordModuleUsage(DesktopModule module, DesktopModuleUsageEvent event) = 0;
};

// The layout operations of the application model: showing, hiding and moving modules, the large
// presentations, and the three layout presets with their sync to the live layout. Main thread only;
// every operation leaves the model consistent before it returns.
//
// Invariant: while no preset is being applied, the preset slot at `activeDesktopPresetIndex` equals
// `currentDesktopLayout()`.
class DesktopLayoutOperations {
public:
    static constexpr int presetCount = 3;
    static constexpr int maximumPresetNameLength = 24; // characters (grapheme clusters)

    explicit DesktopLayoutOperations(DesktopLayoutHost& host)
        : m_host(host)
    {
    }

    // Live layout and presentation.
    DesktopLayoutPreset currentDesktopLayout() const;
    void persistDesktopLayoutPresets();
    void syncActiveDesktopPreset();
    // The "sync layout" effect of a change handler: sync the active preset, then refresh the layout
    // unless a preset is being applied.
    void syncLayout();
    DesktopSide side(DesktopModule module) const;
    void setSide(DesktopSide side, DesktopModule module);
    bool isModuleExpanded(DesktopModule module) const;
    void collapseModule(std::optional<DesktopModule> module);
    void expandModule(DesktopModule module);
    void showFullDesktopModule(DesktopModule module);
    void exitFullDesktopModule();
    bool setModule(DesktopModule module, bool visible);
    bool moveModule(DesktopModule module, std::optional<DesktopModule> target, DesktopSide side);
    bool setVisibleModules(const std::set<DesktopModule>& modules);

    // Presets.
    void selectDesktopPreset(int index);
    void selectExternalDesktopPreset(int index);
    void selectDesktopPreset(int index, DesktopDisplayContext context);
    int desktopPresetIndex(DesktopDisplayContext context) const;
    DesktopLayoutPreset desktopLayout(DesktopDisplayContext context) const;
    QString desktopPresetName(int index) const;
    QString desktopPresetDisplayName(int index) const;
    QString desktopPresetTitle(DesktopDisplayContext context) const;
    void renameDesktopPreset(int index, const QString& name);
    bool setModule(DesktopModule module, bool visible, DesktopDisplayContext context);
    bool setModuleSide(DesktopModule module, DesktopSide side, DesktopDisplayContext context);
    bool moveModule(
        DesktopModule module, std::optional<DesktopModule> target, DesktopSide side, DesktopDisplayContext context);
    void applyDesktopLayout(const DesktopLayoutPreset& layout);

    // Start-up: the presets read from their key. Exactly three stored presets are normalised and the
    // active slot takes the live layout; anything else (absent, undecodable, another count) becomes three
    // copies of the live layout. The presets are written back in every case; no preset is applied.
    void loadDesktopLayoutPresets(const std::optional<std::string>& storedData);

    // Start-up helpers for the stored preset fields.
    static int clampedPresetIndex(std::int64_t stored);
    // Exactly three names: name i is the stored name i cut to 24 characters, or "" when missing.
    static QStringList desktopPresetNamesFromStored(const QStringList& stored);
    // The first `maximumPresetNameLength` characters of a name.
    static QString truncatedPresetName(const QString& name);

private:
    bool editsExternalPreset(DesktopDisplayContext context) const;
    void editExternalPreset(const std::function<void(DesktopLayoutPreset&)>& edit);

    DesktopLayoutHost& m_host;
};

} // namespace quillfen
