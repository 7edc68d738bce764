/*
 * Converts the forecast interval to and from its stored number and keeps one shared setting object
 * for each settings store.
 */
#include "Quillfen/Weather/WeatherForecastInterval.h"

#include "Quillfen/Foundation/SettingsStore.h"

#include <QCoreApplication>

#include <QObject>

#include <map>

namespace quillfen {

std::optional<WeatherForecastInterval> weatherForecastIntervalFromRawValue(long long rawValue)
{
    switch (rawValue) {
    case 1:
        return WeatherForecastInterval::hourly;
    case 3:
        return WeatherForecastInterval::threeHourly;
    default:
        return std::nullopt;
    }
}

std::string weatherForecastIntervalLabel(WeatherForecastInterval interval)
{
    return QCoreApplication::translate(
        "Localizable", interval == WeatherForecastInterval::hourly ? "1 hour" : "3 hours")
        .toStdString();
}

WeatherForecastIntervalSetting& WeatherForecastIntervalSetting::of(SettingsStore& store)
{
    // The map itself is never freed, so the destroyed handler below can still use it when a store
    // dies during program exit.
    static auto* settings = new std::map<SettingsStore*, std::unique_ptr<WeatherForecastIntervalSetting>>;
    auto& slot = (*settings)[&store];
    if (!slot) {
        // The constructor is private, which rules out std::make_unique.
        slot.reset(new WeatherForecastIntervalSetting(store));
        // A store made later at the same address must not find this one's setting.
        QObject::connect(&store, &QObject::destroyed, [key = &store] { settings->erase(key); });
    }
    return *slot;
}

WeatherForecastIntervalSetting::WeatherForecastIntervalSetting(SettingsStore& store)
    : m_store(store)
{
    const auto stored = store.readInteger(weatherForecastIntervalKey);
    // A stored 2 reads as three-hourly in memory only; the store keeps its 2 until set() is
    // called.
    m_value.initialize(stored.found()
            ? weatherForecastIntervalFromRawValue(*stored.value).value_or(WeatherForecastInterval::threeHourly)
            : WeatherForecastInterval::threeHourly);
}

void WeatherForecastIntervalSetting::set(WeatherForecastInterval interval)
{
    // The store is written before the observable changes, so observers are not told of a value
    // that has yet to be handed to the store.
    m_store.setValue(weatherForecastIntervalKey, SettingsValue(static_cast<std::int64_t>(rawValue(interval))));
    m_value.set(interval);
}

} // namespace quillfen
