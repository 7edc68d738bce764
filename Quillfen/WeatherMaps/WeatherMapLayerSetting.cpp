/*
 * Keeps one layer setting per store, created on first use. The value starts from the stored layer,
 * or the default when that is absent or unknown, and set writes both the store and the value.
 */
#include "Quillfen/WeatherMaps/WeatherMapLayerSetting.h"

#include "Quillfen/Foundation/SettingsStore.h"

#include <map>
#include <memory>

namespace quillfen {

WeatherMapLayerSetting& WeatherMapLayerSetting::of(SettingsStore& store)
{
    // The map is never deleted, so a store destroyed late in shutdown can still erase its entry.
    static auto* settings = new std::map<SettingsStore*, std::unique_ptr<WeatherMapLayerSetting>>;
    auto& slot = (*settings)[&store];
    if (!slot) {
        slot.reset(new WeatherMapLayerSetting(store));
        // A store made later at the same address must not find this one's setting.
        QObject::connect(&store, &QObject::destroyed, [key = &store] { settings->erase(key); });
    }
    return *slot;
}

WeatherMapLayerSetting::WeatherMapLayerSetting(SettingsStore& store)
    : m_store(store)
{
    const auto stored = store.readString(weatherMapLayerSettingsKey);
    m_value.initialize(
        stored.found() ? weatherMapLayerFromRawValue(*stored.value).value_or(defaultLayer) : defaultLayer);
}

void WeatherMapLayerSetting::set(WeatherMapLayer layer)
{
    // Written first, so the store already holds the layer when m_value changes.
    m_store.setValue(weatherMapLayerSettingsKey, SettingsValue(std::string(rawValue(layer))));
    m_value.set(layer);
}

} // namespace quillfen
