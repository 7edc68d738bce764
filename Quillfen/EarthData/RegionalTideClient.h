#pragma once

#include "Quillfen/EarthData/JMATideClient.h"
#include "Quillfen/EarthData/NOAATideClient.h"

#include <functional>
#include <memory>

namespace quillfen {

// The tide data's one entry: a point inside the Japan Meteorological Agency's forecast-area domain is
// served by JMA's tide tables, every other point by NOAA CO-OPS; the chosen provider's result or error
// is returned as it is (no second attempt with the other provider).
class RegionalTideClient {
public:
    // Whether a point (degrees) lies in JMA's forecast-area domain, once the area list is read; with no
    // area data every point is outside. The program's test asks the shared forecast-area store, which reads
    // and decodes the list once (off the main thread) and keeps it, rather than reading it at every call:
    // the answer is the same, the list being part of the program.
    using DomainTest = std::function<QCoro::Task<bool>(double latitude, double longitude)>;

    RegionalTideClient(std::shared_ptr<JMATideService> jma, std::shared_ptr<NOAATideService> noaa, DomainTest inJapan);

    // Cancelling `cancellation` aborts the provider's request under way, which then fails as cancelled.
    QCoro::Task<TideForecastResult> forecast(
        double latitude, double longitude, Date now, CancellationToken cancellation = {}) const;

private:
    std::shared_ptr<JMATideService> m_jma;
    std::shared_ptr<NOAATideService> m_noaa;
    DomainTest m_inJapan;
};

} // namespace quillfen
