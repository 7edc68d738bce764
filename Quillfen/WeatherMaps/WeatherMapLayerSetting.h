#pragma once

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/WeatherMaps/GFSWindField.h"

namespace quillfen {

class SettingsStore;

// The weather map's layer of one settings store, shared by every weather view bound to it: read once
// from `weatherMapLayerSettingsKey` (absent, not a string, or not a layer's raw value: `wind`), written
// at once on every change, and announced to every observer. Main thread only.
class WeatherMapLayerSetting {
public:
    static constexpr WeatherMapLayer defaultLayer = WeatherMapLayer::wind;

    // The one setting object of `store` (created on first use, forgotten with the store).
    static WeatherMapLayerSetting& of(SettingsStore& store);

    WeatherMapLayer get() const { return m_value.get(); }
    WeatherMapLayer peek() const { return m_value.peek(); }
    void set(WeatherMapLayer layer);
    const ObservableBase& observable() const { return m_value; }

private:
    explicit WeatherMapLayerSetting(SettingsStore& store);

    SettingsStore& m_store;
    Observable<WeatherMapLayer> m_value{defaultLayer};
};

} // namespace quillfen
