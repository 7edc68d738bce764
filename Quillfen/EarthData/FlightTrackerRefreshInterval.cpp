/*
 * Gives the wording for a refresh interval, passing each phrase through earthDataText.
 */
#include "Quillfen/EarthData/FlightTrackerRefreshInterval.h"

#include "Quillfen/EarthData/EarthDataServices.h"

namespace quillfen {

std::string title(FlightTrackerRefreshInterval interval)
{
    switch (interval) {
    case FlightTrackerRefreshInterval::manual:
        return earthDataText("Manual");
    case FlightTrackerRefreshInterval::fifteenMinutes:
        return earthDataText("Every 15 minutes");
    case FlightTrackerRefreshInterval::thirtyMinutes:
        return earthDataText("Every 30 minutes");
    case FlightTrackerRefreshInterval::sixtyMinutes:
        // Leaves the switch for the shared last return, so a value outside the enumerators, such
        // as a cast 45, also reads as 60 minutes.
        break;
    }
    return earthDataText("Every 60 minutes");
}

} // namespace quillfen
