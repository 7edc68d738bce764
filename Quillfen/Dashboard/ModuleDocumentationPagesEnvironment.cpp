// The documentation pages of the environment modules.
#include "Quillfen/Dashboard/ModuleDocumentationPages.h"

namespace quillfen::documentationpages {

namespace {

using S = ModuleDocumentationSection;

} // namespace

// Builds the weather page as one aggregate. The values fill ModuleDocumentation by position:
// module, title, symbol, category, summary, sections. Title, symbol and summary are all strings,
// so two of them swapped would still compile and the mistake would show only on the page. The
// module value has to be the one whose case in ModuleDocumentation::documentation calls this
// function, because neither place compares the two. No setting or state is read, so a figure in
// the text, such as the thirty-minute refresh, changes only when it is edited here.
ModuleDocumentation weather()
{
    // Some statements depend on each other and have to be edited together. The first section
    // splits places between the Japan Meteorological Agency and Open-Meteo, and the JMA and
    // WeatherKit sections then describe those two branches. One-hour steps for a day and
    // three-hour steps afterwards mean 24 values for the first day and 8 for each later one. Four
    // GFS runs a day mean a new wind field about every six hours, against thirty minutes for
    // forecasts, so the caching section gives each its own rule.
    return {DesktopModule::weather, "Weather", "cloud.sun", ModuleDocumentationCategory::environment,
        "Location-aware forecasts, precipitation presentation, and animated forecast wind.",
        {
            S{"Location and provider router",
                "The forecast place comes from GeoClue or a place the user chose. Places inside Japan use the Japan "
                "Meteorological Agency; everywhere else the Open-Meteo forecast service stands in for WeatherKit.",
                {"The router decides per place, not per request.", "A manual place never asks for location access.",
                    "Changing the place refreshes every view."}},
            S{"Forecast interval",
                "Hourly values cover the next day in one-hour steps and the following days in three-hour steps. "
                "Daily summaries give highs, lows and the chance of precipitation.",
                {"Times are shown in the place's own zone.", "Missing hours are left blank, not interpolated.",
                    "The interval follows what the provider delivers."}},
            S{"JMA forecast ingestion",
                "For Japanese places the agency's JSON forecast for the place's area is fetched and mapped to the "
                "module's records. Area codes come from the bundled forecast-area table.",
                {"Weather codes are translated to the module's conditions.", "Unknown codes show a neutral symbol.",
                    "The agency's own area names are kept."}},
            S{"WeatherKit path and attribution",
                "Elsewhere the Open-Meteo service supplies current conditions, hourly and daily data without a key. "
                "Its attribution is shown with the forecast as its terms require.",
                {"Requests go from this computer directly to the service.",
                    "The base address can be changed by setting.", "Only https is used."}},
            S{"Expanded weather workspace",
                "The expanded workspace shows the hourly chart, the daily list, warnings and the wind animation "
                "together. It can also open in Dera Dovodov over the whole screen.",
                {"The workspace shares the card's data.", "Scrolling the chart does not refetch.",
                    "Closing it returns to the card."}},
            S{"Warnings and advisories",
                "Official warnings are shown where the provider offers them, with their issuing office and validity. "
                "The module never writes warnings of its own.",
                {"Expired warnings are hidden.", "Warnings link to the issuer's page.",
                    "No warning does not mean no danger."}},
            S{"Precipitation and radar semantics",
                "Precipitation amounts and probabilities are shown as the provider states them. Radar tiles, where "
                "shown, are observed rainfall and not a forecast.",
                {"Amounts are in millimetres per hour.", "Radar tiles are fetched only while visible.",
                    "Snow is shown as its water equivalent."}},
            S{"GFS wind acquisition",
                "Wind for the animation comes from a small subset of the GFS global model, covering the area around "
                "the place. Only the needed levels and variables are requested.",
                {"The subset keeps downloads small.", "Model runs are four times a day.",
                    "A failed download keeps the previous field."}},
            S{"GRIB2 decoding and animation",
                "The GRIB2 messages are decoded locally into wind components on a grid. Particles are advected "
                "through the field to draw the moving wind.",
                {"Decoding checks message lengths before reading.", "Particle counts adapt to the view size.",
                    "The animation pauses when hidden."}},
            S{"Caching and refresh policy",
                "Forecasts are cached in memory and refreshed at most every thirty minutes, or on demand. Wind fields "
                "are refreshed with new model runs.",
                {"Manual refresh is rate limited.", "Caches are dropped when the place changes.",
                    "Nothing is cached on disk except the chosen place."}},
            S{"Privacy, errors, and safety",
                "Requests carry only the place's coordinates and go directly to the providers, with no proxy. Errors "
                "are shown in the card; forecasts are guidance, not safety advice.",
                {"Coordinates are rounded before they are sent.", "Location access can be refused.",
                    "Follow official warnings in an emergency."}},
        }};
}

// Builds the Moon and solar-system page. Long bodies are written as adjacent literals, which the
// language joins without adding anything, so a piece must end in a space wherever a word ends
// there. The piece ending in "low-" has none on purpose of its hyphen: it joins "precision" to
// read "low-precision". Bullets are separated by commas, and a comma lost between two of them
// would merge both into one bullet without an error. Bullet lists may differ in length: the star
// map has four entries and the orbital atlas five.
ModuleDocumentation moon()
{
    // The angle rules in the text fix how its numbers are read: azimuth runs from north through
    // east, so east is 90 degrees, south 180 and west 270, and a body five degrees under the
    // horizon has altitude -5. A rise at 00:20 is listed under the new date, not the evening
    // before. Refraction appears in both the altitude and the rise/set sections, and precision in
    // the rise/set, model and accuracy sections, so a change to the calculation has to be carried
    // through all of them.
    return {DesktopModule::moon, "Moon & Solar System", "moon.stars", ModuleDocumentationCategory::environment,
        "Local lunar phase and event calculations with an interactive solar-system atlas.",
        {
            S{"Computational architecture",
                "All positions are computed by a pure calculator in the core library from the date and the observer's "
                "place. Nothing is downloaded for the calculations.",
                {"The same calculator serves the card, the workspace and the assistant.",
                    "Results are recomputed on demand.", "No ephemeris files are needed."}},
            S{"Orbital and illumination model",
                "The Moon's position uses a truncated series of the standard lunar theory; the Sun's uses a low-"
                "precision solar model. Illumination follows from the angle between them.",
                {"Phase names follow the illuminated fraction and waxing state.", "Distances are in kilometres.",
                    "The model is valid for centuries around the present."}},
            S{"Altitude and azimuth",
                "Equatorial coordinates are turned into altitude and azimuth for the observer's place and local "
                "sidereal time. Refraction near the horizon is approximated.",
                {"Azimuth is measured from north through east.", "Altitudes below the horizon are negative.",
                    "Elevation above sea level is ignored."}},
            S{"Rise/set search",
                "Rise and set times are found by stepping through the day and refining each horizon crossing. Days "
                "without a rise or set report none.",
                {"The search uses the upper limb with refraction.", "Polar days and nights are handled.",
                    "Times are accurate to about a minute."}},
            S{"Time-zone and presentation rules",
                "Times are shown in the observer's zone with its daylight-saving rules. The card chooses between "
                "twelve-hour and 24-hour clocks by the user's locale.",
                {"A rise after midnight belongs to the next day.", "The phase symbol follows the hemisphere.",
                    "Dates use the locale's format."}},
            S{"Refresh, data flow, and AI control",
                "The card refreshes each minute from the model's clock. The assistant and voice control can steer "
                "the atlas through a shared model of the selected body and date.",
                {"The assistant reads positions through its astronomy scope.",
                    "Control commands are validated before use.", "No position data is sent anywhere by the module."}},
            S{"Expanded workspace",
                "The expanded workspace is an observing dashboard: phase, rise and set, the sky tonight and the "
                "planets' visibility. Its date can be moved to plan ahead.",
                {"Changing the date never changes the card.", "Planets below the horizon are marked.",
                    "The workspace state survives an update restart."}},
            S{"Star map",
                "The star map draws the bright stars of a bundled catalogue for the observer's sky. Constellation "
                "lines and names can be shown.",
                {"The catalogue is installed with the program.", "Magnitudes set the drawn star sizes.",
                    "The map follows the chosen date and time.", "Deep-sky objects are not shown."}},
            S{"Dera Dovodov orbital atlas",
                "Over the whole screen, the orbital atlas shows the planets on their orbits around the Sun for the "
                "chosen date. Bodies can be selected for details and transfers.",
                {"Orbits are drawn from mean orbital elements.", "Distances are compressed for visibility.",
                    "Time can be run forward and back.", "Mars transfer windows are computed locally.",
                    "Escape leaves the atlas."}},
            S{"Accuracy envelope",
                "The approximations are good for planning and learning, to roughly arcminutes for the Moon and "
                "better for the Sun. They are not for navigation or precise astrometry.",
                {"Eclipse timings are not predicted.", "Topocentric parallax is approximated.",
                    "Far past or future dates lose accuracy.",
                    "Atmospheric conditions can hide what is computed as visible."}},
        }};
}

// Builds the tides page. S is the local alias for ModuleDocumentationSection, and its values go in
// by position as title, body and bullets. The vector keeps the sections in the order written, and
// the text relies on that order: the router names the two agencies, the JMA and NOAA sections
// describe one source each, and only then does the sample section speak of "both sources". Moving
// that section up, or adding a third agency, would leave its wording without the meaning it has
// now.
ModuleDocumentation tides()
{
    // The summary's condition about a supported station is made exact by the first section: a
    // nearest station 180 kilometres away is used and named in the card, while one at 210
    // kilometres gives no tides. The last section repeats this as a refusal to estimate, so both
    // follow the same limit. Heights need their reference stated with them: the JMA text gives
    // centimetres above the datum, the NOAA text heights relative to the station's datum. A
    // refresh every six hours is four a day, and older predictions count only while they cover the
    // present.
    return {DesktopModule::tides, "Tides", "water.waves", ModuleDocumentationCategory::environment,
        "Official astronomical tide predictions where a supported station is available.",
        {
            S{"Regional router and station constraint",
                "The module looks for the nearest official prediction station within 200 kilometres of the place. "
                "Japanese stations come from the Japan Meteorological Agency, United States stations from NOAA.",
                {"Places without a station nearby show no tides.", "The chosen station is named in the card.",
                    "Distance is measured along the Earth's surface."}},
            S{"JMA station and fixed-width data",
                "For Japan the agency's yearly fixed-width prediction file for the station is read. Hourly heights "
                "and the day's highs and lows are parsed from their columns.",
                {"Lines are checked for their expected length.", "Heights are in centimetres above the datum.",
                    "A damaged line is skipped."}},
            S{"NOAA CO-OPS request",
                "For United States stations the CO-OPS prediction service is asked for a few days of predictions. The "
                "request names the station, datum and units.",
                {"Requests go directly to NOAA over https.", "Heights are relative to the station's datum.",
                    "Only predictions are used, not observations."}},
            S{"Sample and event model",
                "Both sources are normalised into time-stamped samples and high and low events. The card draws the "
                "curve from samples and marks the events.",
                {"Times are shown in the place's zone.", "Events come from the source, not from the curve.",
                    "Units follow the user's locale."}},
            S{"Refresh and cache behavior",
                "Predictions are refreshed every six hours and kept in memory in between. A failed refresh keeps the "
                "previous predictions while they still cover the present.",
                {"Changing the place drops the cache.", "Predictions are not stored on disk.",
                    "Manual refresh is rate limited."}},
            S{"Data provenance and privacy",
                "Predictions are the agencies' astronomical tide tables; the module adds nothing of its own. Requests "
                "reveal only the station, not the user's exact place.",
                {"Each source is credited in the card.", "No account is needed.", "Nothing is sent to Zentrova."}},
            S{"Failure and safety boundaries",
                "Unsupported places are refused rather than estimated. Weather, surge and river flow can make real "
                "water levels differ greatly from predictions.",
                {"Do not use the card for navigation.", "Station outages are shown as errors.",
                    "Local conditions can differ from the station's."}},
        }};
}

// Builds the earthquakes page. It returns by value, so ModuleDocumentation::documentation gives
// its caller a new copy each time, while ModuleDocumentation::all keeps the one made on its first
// call; both come from this one text. The defaulted comparison covers every field down to the
// single bullets, so even a changed comma makes two pages unequal. The category is written out
// here and is not derived from the module, so moving the page to another heading means changing
// that argument.
ModuleDocumentation earthquakes()
{
    // Both feeds end in the same event record, but the text gives them different rules: the JMA
    // list carries Japanese intensities and times converted from Japan time, where 09:00 is 00:00
    // UTC, while the USGS feed keeps magnitude types and covers a week. Refreshing every five
    // minutes while shown means at most twelve timed refreshes an hour, and the closing section's
    // warning that the card can lag by minutes has to stay true if that interval is changed. The
    // summary's detail window is the one the map section explains.
    return {DesktopModule::earthquakes, "Recent Earthquakes", "waveform.path.ecg",
        ModuleDocumentationCategory::environment,
        "Recent official earthquake reports with a dedicated geographic detail window.",
        {
            S{"Provider selection",
                "Places in Japan use the Japan Meteorological Agency's recent-earthquake list; elsewhere the USGS "
                "weekly GeoJSON feed is used. The choice follows the place, not the events.",
                {"Each feed is read directly from its publisher.", "Base addresses can be changed by setting.",
                    "Only https is used."}},
            S{"JMA ingestion",
                "The agency's list is parsed for time, epicentre, depth, magnitude and maximum intensity. Entries "
                "missing required values are skipped.",
                {"Intensities use the Japanese seismic scale.", "Times are converted from Japan time.",
                    "Place names are kept as published."}},
            S{"USGS GeoJSON ingestion",
                "The USGS feed is decoded feature by feature into the same event record. Sizes and counts are "
                "bounded to protect memory.",
                {"Magnitude types are kept with the value.", "Depth is in kilometres.",
                    "Features without coordinates are skipped."}},
            S{"Geographic filtering and ordering",
                "Events are filtered to the place's country or region name and sorted newest first. The card shows "
                "the most recent few.",
                {"Filtering uses the published place text.", "Duplicates across updates are merged by identifier.",
                    "Very small events may be left out by the feed."}},
            S{"Refresh and cache lifecycle",
                "The list refreshes every five minutes while shown and is kept in memory. A failed refresh keeps the "
                "previous list and says so.",
                {"Refreshes are skipped while hidden.", "Nothing is stored on disk.",
                    "Manual refresh is rate limited."}},
            S{"Detail map architecture",
                "A separate window shows an event on a map drawn from a coastline data set, with links to the "
                "publisher's official page.",
                {"The map is drawn locally.", "Only one detail window is open per event.",
                    "Links open in the web browser."}},
            S{"Privacy, errors, and emergency limits",
                "Requests reveal nothing about the user beyond reaching the feed. The module is not an early-warning "
                "system and can lag real events by minutes.",
                {"Follow official alerts in an emergency.", "Errors are shown plainly in the card.",
                    "Reports can be revised by the publisher."}},
        }};
}

// Builds the flight-tracker page, the last one in this group. An empty bullet list or an omitted
// trailing field would still compile, since members left out of the braces take their defaults: a
// missing section list gives a page with a title and summary and nothing beneath. The sections
// follow one lookup from start to end, from the designator entered, through request, reply and
// choice of record, to the card and its refresh, so a new step belongs at its place in that path.
ModuleDocumentation flightTracker()
{
    // The text sets several rules that work together. A designator typed as "ab123" is normalised
    // to "AB123" before the request. Of several returned occurrences, completed past ones are
    // skipped, and a tie between departures at 09:00 and 18:00 goes to 09:00. The designator is
    // said to be in the preferences but the access key in the keyring, so the two must not be
    // described as stored together. The quota is named in the summary, the refresh section and the
    // limits section, and a change to it touches all three.
    return {DesktopModule::flightTracker, "Flight Tracker", "airplane", ModuleDocumentationCategory::environment,
        "A compact, quota-aware view of one current commercial flight from aviationstack.",
        {
            S{"Configuration and identity",
                "The user enters a flight designator such as an airline code and number. The designator is "
                "normalised to upper case and validated before any request.",
                {"Invalid designators are refused with a message.", "Only one flight is tracked at a time.",
                    "The designator is stored in the preferences."}},
            S{"HTTPS request contract",
                "The module asks the aviationstack service directly for the designator's current flights. The "
                "request carries the user's own access key.",
                {"Only https is used.", "The base address can be changed by setting.", "Responses are size-limited."}},
            S{"Response normalization",
                "Replies are decoded into a tracked-flight record with departure, arrival, times, status and "
                "position where present. Unknown fields are ignored.",
                {"Times are shown in each airport's zone.", "Missing values are shown as unknown.",
                    "Error replies are shown with their message."}},
            S{"Record selection",
                "When several occurrences of the flight are returned, the current or next one is chosen by date and "
                "status. Past completed flights are skipped.",
                {"Cancelled flights are shown as cancelled.", "Ties go to the earliest departure.",
                    "The choice is recomputed on every refresh."}},
            S{"Dashboard presentation",
                "The card shows the route, status, scheduled and estimated times and a progress bar. Delays are "
                "highlighted.",
                {"Times use the user's clock format.", "Progress is estimated from the times.",
                    "The card shrinks when no flight is set."}},
            S{"Refresh and cache lifecycle",
                "Refresh is manual or timed at long intervals to respect the plan's quota. The last result is cached "
                "and shown with its age.",
                {"Timed refresh stops after landing.", "Quota errors pause refreshing.", "The cache lives in memory."}},
            S{"Credentials, privacy, and limits",
                "The access key is kept in the desktop keyring, never in a file. Free plans limit requests and data; "
                "the view is informational only.",
                {"The key is never logged.", "Removing the key stops all requests.",
                    "Check with the airline for travel decisions."}},
        }};
}

} // namespace quillfen::documentationpages
