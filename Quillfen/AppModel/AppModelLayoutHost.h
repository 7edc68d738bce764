/*
 * Gives the layout operations access to the model through the `DesktopLayoutHost` interface,
 * without their knowing `AppModel`. Visibility and side go through the model's lookup by module,
 * the large presentation flags through a private lookup here, and the rest straight to single
 * properties. Setting a value and storing it are separate: the set methods change the model's
 * properties, while the store methods write to `m_defaults` alone. An operation that wants a
 * change both shown and kept has to call both.
 */
#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"

namespace quillfen {

// The model's layout state as the layout operations see it: every call is an ordinary read or
// assignment of the model's property, so its change handler runs as for any other assignment.
class AppModel::LayoutHost final : public DesktopLayoutHost {
public:
    // Keeps a reference and does not own the model, so the model must outlive this object.
    explicit LayoutHost(AppModel& model)
        : m_model(model)
    {
    }

    bool showsModule(DesktopModule module) const override { return m_model.visibilityProperty(module).get(); }
    void setShowsModule(DesktopModule module, bool visible) override
    {
        m_model.visibilityProperty(module).set(visible);
    }
    DesktopSide moduleSide(DesktopModule module) const override { return m_model.sideProperty(module).get(); }
    void setModuleSide(DesktopModule module, DesktopSide side) override { m_model.sideProperty(module).set(side); }
    std::vector<DesktopModule> desktopModuleOrder() const override { return m_model.desktopModuleOrder.get(); }
    void setDesktopModuleOrder(std::vector<DesktopModule> order) override
    {
        m_model.desktopModuleOrder.set(std::move(order));
    }

    // A module without a large form reads as false, so callers need not know which modules have
    // one.
    bool largePresentationFlag(DesktopModule module) const override
    {
        const Observable<bool>* flag = largeFlag(module);
        return flag && flag->get();
    }
    // Setting the flag of a module without a large form does nothing, whether `value` is true or
    // false.
    void setLargePresentationFlag(DesktopModule module, bool value) override
    {
        if (Observable<bool>* flag = largeFlag(module)) {
            flag->set(value);
        }
    }
    // No value means that no module is expanded. This and the full module are separate properties,
    // and setting one here does not clear the other.
    std::optional<DesktopModule> expandedDesktopModule() const override { return m_model.expandedDesktopModule.get(); }
    void setExpandedDesktopModule(std::optional<DesktopModule> module) override
    {
        m_model.expandedDesktopModule.set(module);
    }
    std::optional<DesktopModule> fullDesktopModule() const override { return m_model.fullDesktopModule.get(); }
    void setFullDesktopModule(std::optional<DesktopModule> module) override { m_model.fullDesktopModule.set(module); }

    DesktopDisplayMode desktopDisplayMode() const override { return m_model.desktopDisplayMode.get(); }
    int activeDesktopPresetIndex() const override { return m_model.activeDesktopPresetIndex.get(); }
    void setActiveDesktopPresetIndex(int index) override { m_model.activeDesktopPresetIndex.set(index); }
    int externalDesktopPresetIndex() const override { return m_model.externalDesktopPresetIndex.get(); }
    void setExternalDesktopPresetIndex(int index) override { m_model.externalDesktopPresetIndex.set(index); }
    QStringList desktopPresetNames() const override { return m_model.desktopPresetNames.get(); }
    void setDesktopPresetNames(QStringList names) override { m_model.desktopPresetNames.set(std::move(names)); }
    std::vector<DesktopLayoutPreset> desktopLayoutPresets() const override
    {
        return m_model.desktopLayoutPresets.get();
    }
    void setDesktopLayoutPresets(std::vector<DesktopLayoutPreset> presets) override
    {
        m_model.desktopLayoutPresets.set(std::move(presets));
    }
    // Changes one preset in place rather than assigning the whole list. An index past the end is
    // ignored: with three presets, 2 replaces the last and 3 changes nothing.
    void replaceDesktopLayoutPreset(std::size_t index, DesktopLayoutPreset preset) override
    {
        m_model.desktopLayoutPresets.mutate([&](std::vector<DesktopLayoutPreset>& presets) {
            if (index < presets.size()) {
                presets[index] = std::move(preset);
            }
        });
    }
    // A plain member and not an observable property, so setting it runs no change handler. Whoever
    // sets it to true must set it back.
    bool isApplyingDesktopPreset() const override { return m_model.m_isApplyingDesktopPreset; }
    void setApplyingDesktopPreset(bool applying) override { m_model.m_isApplyingDesktopPreset = applying; }

    // Takes presets already written as JSON and does not touch the `desktopLayoutPresets`
    // property.
    void storeDesktopLayoutPresets(const std::string& jsonData) override
    {
        m_model.m_defaults->setValue(std::string(DesktopLayoutKeys::desktopLayoutPresets), settingsData(jsonData));
    }
    void storeDesktopPresetNames(const QStringList& names) override
    {
        // The settings value is built from standard strings, so each name is converted to UTF-8
        // first; the order is kept, as a name belongs to its preset by position.
        std::vector<std::string> strings;
        for (const QString& name : names) {
            strings.push_back(name.toStdString());
        }
        m_model.m_defaults->setValue(std::string(DesktopLayoutKeys::desktopPresetNames), SettingsValue(strings));
    }
    void storeActiveDesktopPresetIndex(int index) override
    {
        m_model.m_defaults->setValue(std::string(DesktopLayoutKeys::activeDesktopPresetIndex), index);
    }
    void storeExternalDesktopPresetIndex(int index) override
    {
        m_model.m_defaults->setValue(std::string(DesktopLayoutKeys::externalDesktopPresetIndex), index);
    }

    void refreshLayout() override { m_model.refreshLayout(); }
    // Wraps the module and its event as a usage event of the `moduleUsage` kind, the form
    // `recordUsage` takes.
    void recordModuleUsage(DesktopModule module, DesktopModuleUsageEvent event) override
    {
        m_model.recordUsage(UsageEvent{UsageEvent::Kind::moduleUsage, module, event});
    }

private:
    // The one place that tells which modules have a large form. Two of them use a "detached" flag
    // and four an "expanded" one, and callers see no difference. It can be const and still return
    // a changeable flag because the model is held by reference.
    Observable<bool>* largeFlag(DesktopModule module) const
    {
        switch (module) {
        case DesktopModule::audioVisualizer:
            return &m_model.audioVisualizerIsDetached;
        case DesktopModule::aiChat:
            return &m_model.aiChatIsDetached;
        case DesktopModule::synthesizer:
            return &m_model.synthesizerIsExpanded;
        case DesktopModule::djDeck:
            return &m_model.djDeckIsExpanded;
        case DesktopModule::audioClipEditor:
            return &m_model.audioClipEditorIsExpanded;
        case DesktopModule::videoEditor:
            return &m_model.videoEditorIsExpanded;
        // A null pointer stands for "no such flag", and both callers test for it. A new module
        // with a large form needs a case above, or its flag would read as false and could not be
        // set.
        default:
            return nullptr;
        }
    }

    AppModel& m_model;
};

} // namespace quillfen
