#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace quillfen {

// Every temperature the weather views print: rounded to the nearest half degree (halves away from
// zero, never "-0"), whole degrees without a fraction, in degrees Celsius whatever the region's unit,
// with the locale's digits: "12°C", "12.5°C"; "—" for no value or one that is not finite.
QString temperatureText(std::optional<double> celsius, const QLocale& locale = QLocale());

} // namespace quillfen
