#pragma once

#include "Quillfen/Foundation/Observable.h"

#include <optional>
#include <string>

namespace quillfen {

class SettingsStore;

// The spacing of forecast rows: every hour or every third hour.
enum class WeatherForecastInterval { hourly = 1, threeHourly = 3 };

inline constexpr const char* weatherForecastIntervalKey = "weatherForecastInterval";

std::optional<WeatherForecastInterval> weatherForecastIntervalFromRawValue(long long rawValue);
inline int rawValue(WeatherForecastInterval interval)
{
    return static_cast<int>(interval);
}
// "1 hour", "3 hours" (localised).
std::string weatherForecastIntervalLabel(WeatherForecastInterval interval);

// The interval setting of one settings store, shared by every view bound to it: reads the stored raw
// value (anything but 1 or 3, or nothing, is three-hourly), writes a change at once and tells every
// observer. Main thread only.
class WeatherForecastIntervalSetting {
public:
    // The one setting object of `store` (created on first use, kept for the life of the process).
    static WeatherForecastIntervalSetting& of(SettingsStore& store);

    WeatherForecastInterval get() const { return m_value.get(); }
    WeatherForecastInterval peek() const { return m_value.peek(); }
    void set(WeatherForecastInterval interval);
    const ObservableBase& observable() const { return m_value; }

private:
    explicit WeatherForecastIntervalSetting(SettingsStore& store);

    SettingsStore& m_store;
    Observable<WeatherForecastInterval> m_value{WeatherForecastInterval::threeHourly};
};

} // namespace quillfen
