#include "Quillfen/EarthData/FlightTrackerRefreshInterval.h"

namespace quillfen {

std::string title(FlightTrackerRefreshInterval interval)
{
    switch (interval) {
    case FlightTrackerRefreshInterval::manual:
        return "Manual";
    case FlightTrackerRefreshInterval::fifteenMinutes:
        return "Every 15 minutes";
    case FlightTrackerRefreshInterval::thirtyMinutes:
        return "Every 30 minutes";
    case FlightTrackerRefreshInterval::sixtyMinutes:
        break;
    }
    return "Every 60 minutes";
}

} // namespace quillfen
