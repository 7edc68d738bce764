/*
 * Turns an optional Celsius reading into display text, with a dash where there is no finite
 * number.
 */
#include "Quillfen/Weather/TemperatureText.h"

#include <cmath>

namespace quillfen {

QString temperatureText(std::optional<double> celsius, const QLocale& locale)
{
    if (!celsius || !std::isfinite(*celsius)) {
        return QStringLiteral("\u2014");
    }
    // Doubling makes half degrees whole: 12.26 becomes 24.52, rounds to 25, gives 12.5.
    double value = std::round(*celsius * 2.0) / 2.0;
    if (value == 0) {
        value = 0; // no negative zero
    }
    const bool whole = value == std::floor(value);
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'f', whole ? 0 : 1) + QStringLiteral("\u00B0C");
}

} // namespace quillfen
