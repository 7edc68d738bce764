// The stored map layer: what each stored value reads as, and a choice written and read back.
#include "Quillfen/WeatherMaps/WeatherMapLayerSetting.h"

#include "Quillfen/Foundation/SettingsStore.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quillfen;

namespace weather_map_layer_setting_test {

// Checks how a stored settings value becomes a map layer and how a chosen layer is written back.
// Both tests work on in-memory stores made anew for each case, so no value carries over. A table
// of stored values covers reading. The second test starts from a known value, sets a layer, and
// then hands the written value to another store, which stands in for the next start of the
// program.
TEST(WeatherMapLayerSetting, ReadsTheStoredLayerAndFallsBackToWind)
{
    struct Case {
        const char* name;
        std::optional<SettingsValue> stored;
        WeatherMapLayer expected;
    };
    const std::vector<Case> cases{
        {"absent", std::nullopt, WeatherMapLayer::wind},
        {"precipitation", SettingsValue("precipitation"), WeatherMapLayer::precipitation},
        {"hybrid", SettingsValue("hybrid"), WeatherMapLayer::hybrid},
        {"wind", SettingsValue("wind"), WeatherMapLayer::wind},
        {"capitalised", SettingsValue("Hybrid"), WeatherMapLayer::wind},
        {"empty", SettingsValue(""), WeatherMapLayer::wind},
        {"not a string", SettingsValue(std::int64_t{0}), WeatherMapLayer::wind},
    };
    for (const Case& c : cases) {
        const auto store = SettingsStore::inMemory();
        // The absent case leaves the key unset, which is a different state from the stored empty
        // string tested further down.
        if (c.stored) {
            store->setValue(weatherMapLayerSettingsKey, *c.stored);
        }
        EXPECT_EQ(WeatherMapLayerSetting::of(*store).peek(), c.expected) << c.name;
    }
}

TEST(WeatherMapLayerSetting, AChoiceIsStoredAtOnceAndReadByTheNextStart)
{
    for (const WeatherMapLayer layer :
        {WeatherMapLayer::precipitation, WeatherMapLayer::hybrid, WeatherMapLayer::wind}) {
        const auto store = SettingsStore::inMemory();
        // Starting from hybrid makes one of the three choices no change at all: setting hybrid
        // announces 0 times, the other two once.
        store->setValue(weatherMapLayerSettingsKey, SettingsValue("hybrid"));
        WeatherMapLayerSetting& setting = WeatherMapLayerSetting::of(*store);
        int announced = 0;
        const ObserverConnection observation = setting.observable().observe([&announced] { ++announced; });
        setting.set(layer);
        EXPECT_EQ(setting.peek(), layer);
        EXPECT_EQ(announced, layer == WeatherMapLayer::hybrid ? 0 : 1) << "only a change is announced";
        EXPECT_EQ(store->readString(weatherMapLayerSettingsKey).value, std::string(rawValue(layer)));
        EXPECT_EQ(&WeatherMapLayerSetting::of(*store), &setting) << "one setting per store";

        // The next start reads what was written.
        const auto next = SettingsStore::inMemory();
        // The value moves to a second store because the first one would hand back the same setting
        // object, whose layer is already in memory.
        next->setValue(weatherMapLayerSettingsKey, *store->storedValue(weatherMapLayerSettingsKey));
        EXPECT_EQ(WeatherMapLayerSetting::of(*next).peek(), layer);
    }
}

} // namespace weather_map_layer_setting_test
