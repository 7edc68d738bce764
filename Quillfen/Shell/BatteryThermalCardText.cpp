#include "Quillfen/Shell/BatteryThermalCardText.h"

#include "Quillfen/Shell/ShellText.h"
#include "core/CLocaleNumbers.h"

#include <cstdio>

namespace quillfen {

QString localizedDisplayName(SystemThermalState state)
{
    const std::string name = displayName(state);
    return shellText(name.c_str());
}

QString batteryTemperatureText(const std::optional<TemperatureSample>& sample)
{
    if (!sample || !sample->batteryCelsius) {
        return QStringLiteral("—");
    }
    // Formatted without a locale: always a full stop before the decimal.
    char buffer[64];
    formatCNumbers(buffer, sizeof buffer, "%.1f", *sample->batteryCelsius);
    return QString::fromLatin1(buffer) + QStringLiteral(" °C");
}

CardColor batteryTemperatureColor(const std::optional<TemperatureSample>& sample, double threshold)
{
    if (!sample || !sample->batteryCelsius) {
        return CardColor::secondary;
    }
    const double celsius = *sample->batteryCelsius;
    if (celsius >= threshold) {
        return CardColor::red;
    }
    if (celsius >= threshold - 5) {
        return CardColor::orange;
    }
    return CardColor::primary;
}

QString thermalStateText(const std::optional<TemperatureSample>& sample)
{
    if (!sample) {
        return shellText("Loading…");
    }
    return localizedDisplayName(sample->thermalState);
}

CardColor thermalStateColor(const std::optional<TemperatureSample>& sample)
{
    if (!sample) {
        return CardColor::secondary;
    }
    switch (sample->thermalState) {
    case SystemThermalState::critical:
        return CardColor::red;
    case SystemThermalState::serious:
        return CardColor::orange;
    case SystemThermalState::nominal:
    case SystemThermalState::fair:
        break;
    }
    return CardColor::secondary;
}

} // namespace quillfen
