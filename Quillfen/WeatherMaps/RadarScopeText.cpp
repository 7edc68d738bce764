/*
 * Writes the text for the radar scope: a fixed sentence when no frame is cached, otherwise
 * labelled lines put together from the frame, the place and the caller's time printer.
 */
#include "Quillfen/WeatherMaps/RadarScopeText.h"

namespace quillfen {

std::string radarScopeText(const std::optional<JMARadarFrame>& cachedFrame, std::optional<Date> cachedFetchedAt,
    const std::string& locationName, const std::function<std::string(Date)>& time)
{
    if (!cachedFrame) {
        return "No JMA precipitation-radar frame is cached. Radar is available only for supported Japanese "
               "locations when the weather module is loaded.";
    }
    // A frame without a fetch time still gets the whole text, with "unknown" on that line, so
    // `cachedFetchedAt` is never read when empty.
    return "Provider: Japan Meteorological Agency\nLocation center: " + locationName
        + "\nRadar frame observed: " + time(cachedFrame->observedAt)
        + "\nCache fetched: " + (cachedFetchedAt ? time(*cachedFetchedAt) : std::string("unknown"))
        + "\nA radar image frame is available in Zentrova, but the cached metadata does not quantify precipitation "
          "at the exact point. Do not infer whether it is raining from frame availability alone; use the weather "
          "scope for forecast precipitation.";
}

} // namespace quillfen
