#include "Quillfen/EarthData/RegionalTideClient.h"

namespace quillfen {

RegionalTideClient::RegionalTideClient(
    std::shared_ptr<JMATideService> jma, std::shared_ptr<NOAATideService> noaa, DomainTest inJapan)
    : m_jma(std::move(jma))
    , m_noaa(std::move(noaa))
    , m_inJapan(std::move(inJapan))
{
}

QCoro::Task<TideForecastResult> RegionalTideClient::forecast(
    double latitude, double longitude, Date now, CancellationToken cancellation) const
{
    // The services live as long as this task does, whatever happens to the client meanwhile.
    const auto jma = m_jma;
    const auto noaa = m_noaa;
    const auto inJapan = m_inJapan;
    if (inJapan && co_await inJapan(latitude, longitude)) {
        co_return co_await jma->forecast(latitude, longitude, now, cancellation);
    }
    co_return co_await noaa->forecast(latitude, longitude, now, cancellation);
}

} // namespace quillfen
