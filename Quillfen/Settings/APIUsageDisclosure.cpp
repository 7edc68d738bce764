/*
 * Holds two fixed tables of text and hands out read-only references to them: one tells the user,
 * feature by feature, which service is contacted, what is sent and what is stored, and the other
 * pairs link labels with web addresses. Neither function takes input, looks at settings or region,
 * or calls the other, so they can be called in any order and return the same content each time.
 * Each table is built on the first call to its function and then kept until the program ends. The
 * texts are statements about behaviour implemented elsewhere, and nothing here ties them to that
 * code.
 */
#include "Quillfen/Settings/APIUsageDisclosure.h"

namespace quillfen {

// The program's own services in place of the platform's: Open-Meteo for forecasts and place
// search, GeoClue for the current location, the desktop's calendar service for calendar sync, and
// our own coastline map under the radar and wind layers.
const std::vector<APIUsageRow>& apiUsageRows()
{
    // Each entry is four string literals told apart by position alone: symbol name, title, short
    // provider line, full explanation. Neighbouring literals with no comma between them are joined
    // by the compiler, so every piece but the last of an explanation ends in a space: "hourly and
    // " followed by "daily forecasts" reads "hourly and daily forecasts". Dropping that space runs
    // two words together, and dropping a comma between two values fuses them into one. Titles are
    // unique here but symbols are not, since "waveform" stands in two entries, so a symbol cannot
    // serve as a key for finding a row.
    static const std::vector<APIUsageRow> rows{
        {"cloud.sun", "Weather Forecast", "JMA in Japan · Open-Meteo elsewhere",
            "Uses JMA-issued daily and official three-hourly forecasts inside Japan, and Open-Meteo hourly and "
            "daily forecasts elsewhere. Forecasts refresh at most every three hours while Weather is visible. The "
            "configured forecast-area code or coordinate and normal connection metadata are sent to the selected "
            "provider."},
        {"map", "Precipitation Radar", "JMA · local map",
            "In Japan, Zentrova checks JMA nowcast metadata and tiles every five minutes and draws them over a "
            "grayscale map stored on this computer. Elsewhere, Open-Meteo hourly precipitation is shown as a "
            "forecast timeline rather than radar imagery."},
        {"wind", "Animated Wind Map", "NOAA/NCEP GFS · local map",
            "When Wind is selected, Zentrova downloads only the regional 10-meter eastward and northward wind "
            "components from NOAA’s public Global Forecast System, decodes them locally, and animates native "
            "particles above a grayscale map stored on this computer. Forecast fields are cached for three hours. "
            "No Windy data, API, embedded website, API key, paid service, or Zentrova server is used. Wind is "
            "model forecast data, not an observation or warning."},
        {"waveform.path.ecg", "Recent Earthquakes", "JMA in Japan · USGS elsewhere",
            "Disabled by default. In Japan, Zentrova reads JMA’s official recent earthquake-information list "
            "every five minutes. Elsewhere, it checks the worldwide USGS magnitude 2.5+ weekly feed and keeps "
            "events whose place description matches the configured country. Records without a "
            "country-identifying place label may be omitted. No API key or Zentrova server is used. Information "
            "may be preliminary or revised; Zentrova is not an emergency-warning service."},
        {"airplane", "Flight Tracker", "aviationstack · Optional",
            "Disabled by default. If enabled, Zentrova sends the configured IATA flight number directly to "
            "aviationstack’s HTTPS real-time flights endpoint using the user’s API key. The key is stored in this "
            "computer’s keyring. Successful results are cached locally, and Manual refresh is the default because "
            "each request consumes provider quota. Flight status and live position can be delayed, missing, or "
            "revised; do not use this module for operational aviation decisions."},
        {"xmark", "X Feed", "X API · Optional",
            "Disabled by default. If enabled, Zentrova sends the configured hashtag, username mention, or both in "
            "one request directly to X’s official seven-day recent-search endpoint using your bearer token. The "
            "token is stored in this computer’s keyring. Successful results are cached locally, and Manual "
            "refresh is the default. X API read charges, developer terms, and display requirements apply."},
        {"dot.radiowaves.left.and.right", "Podcast Catcher", "Apple podcast search · Publisher RSS and audio",
            "Disabled by default. Searches send the entered terms and current storefront country directly to "
            "Apple’s public iTunes Search API. Added RSS URLs and subscriptions are stored locally. Feed metadata, "
            "episode artwork, and episode audio are requested directly from each podcast publisher; Zentrova does "
            "not proxy, download, or upload the audio."},
        {"waveform", "System Audio Visualizer", "PulseAudio monitor · Local only",
            "Disabled by default. Start reads the default output’s monitor source, then converts transient samples "
            "into spectrum levels entirely on this computer. It never requests screen contents, enables the "
            "microphone, records a file, retains audio samples, or sends audio over the network."},
        {"waveform.badge.mic", "Audio Recorder", "PulseAudio and FFmpeg · Local only",
            "Disabled by default. When you press Record, Zentrova can save system output and a selected audio "
            "input simultaneously as separate local WAV tracks. The selected input persists by its device name. "
            "The system-audio capture is shared with the visualizer, files are checkpointed about once per second, "
            "and interrupted WAV headers are repaired at the next launch. No recorded audio is uploaded or "
            "analyzed by an online service."},
        {"magnifyingglass", "Place Search", "Open-Meteo Geocoding",
            "Used only after you enter a place and choose Set. Open-Meteo receives the search text. The resulting "
            "coordinates are stored locally."},
        {"location", "Current Location", "GeoClue",
            "Requested only when you choose Use Current Location. Zentrova requests kilometer-level accuracy (the "
            "location service’s neighborhood level) once and stores the coordinate locally. The place is named "
            "on this computer from the bundled city list (Source: GeoNames, geonames.org, CC BY 4.0)."},
        {"calendar", "Calendar Sync", "Evolution Data Server · Optional",
            "Disabled by default. If enabled, Zentrova reads event titles and times from the desktop’s calendar "
            "service and creates or updates its all-day entries in the selected calendar. Zentrova has no calendar "
            "server; online accounts, if set up, are synchronized by the desktop."},
        {"water.waves", "Tide Predictions", "JMA in Japan · NOAA CO-OPS where available",
            "Disabled by default. When enabled, Zentrova selects a nearby official station and downloads "
            "astronomical predictions directly from JMA or NOAA at most every six hours. No paid API, API key, or "
            "Zentrova server is used. Unsupported regions are clearly marked unavailable."},
        {"umbrella", "Umbrella Indicator", "Calculated by Zentrova",
            "Uses the selected provider’s maximum precipitation probability for the next 12 hours. The indicator "
            "changes at 40%; a detailed JMA rain or thunderstorm mention for today also triggers it. It is a "
            "Zentrova recommendation and does not call another service."},
        {"sparkles", "AI Chat", "Zentrova AI · Optional",
            "Disabled by default. When enabled, Zentrova sends the current chat, compacted summary, only the "
            "enabled structured memories and explicitly saved User Memory.md entries relevant to the request, the "
            "todo snapshot, requested cached app-data results, and relevant local workspace tool results directly "
            "over HTTPS to the provider chosen in Settings (OpenAI, Anthropic, or xAI, or a compatible server on this "
            "computer), with the user’s own API key, which is kept in this computer’s keyring. Without a key, "
            "requests go through Zentrova’s managed AI service where one is configured. Every request includes the "
            "current local "
            "time. Cached weather, moon, tides, temperature, system, calendar, note, and other module data is sent "
            "only when the model requests the relevant scope; this never refreshes an API. Message dictation uses "
            "offline speech recognition on this computer after an explicit microphone click and does not save "
            "audio. Its recognized text is sent like typed text. Conversations are compacted "
            "automatically. Local learning can be reviewed, edited, disabled, or fully reset in Settings. "
            "Conversation history, structured memory, User Memory.md, and AI project files are stored locally in "
            "Zentrova’s data folder."},
        {"character.book.closed", "Vocabulary Study", "AI Chat provider · OpenAI speech · Optional",
            "Disabled by default. Zentrova asks the provider chosen for AI Chat, with the user’s own API key, to "
            "write one persistent card per local calendar day and prepares the next unique card in memory; "
            "pronunciations are spoken by OpenAI’s speech service with the user’s OpenAI key when one is saved. "
            "Words already written are retained locally and named to the provider so that none repeats; duplicate "
            "responses are rejected and retried automatically. Where Zentrova’s managed AI service is configured, "
            "it serves the cards and their recorded pronunciation instead."},
        {"waveform", "System Audio & Now Playing", "PulseAudio monitor · MPRIS metadata",
            "Disabled by default. The visualizer analyzes system-output audio locally and never records, saves, or "
            "transmits it. When available, Zentrova reads the current title, artist, album artwork, playback state, "
            "and transport controls from media players through their MPRIS interface on the session bus. Artwork a "
            "player names by a web address is downloaded from that address. The volume slider uses the sound "
            "server’s volume of the current output device; outputs without software volume omit it. No metadata "
            "leaves this computer. A player that does not publish MPRIS shows no Now Playing details while the "
            "visualizer continues working."},
        {"chart.bar", "Usage Summaries", "Zentrova usage service · Optional",
            "Disabled by default. When Share usage and reliability summaries is on in General settings, Zentrova "
            "sends daily counts and approximate usage minutes of modules, app/Linux versions, and basic error "
            "categories. No content, account identity, location, or raw logs. Unsent summaries can be previewed "
            "and cleared; turning sharing off clears them."},
        {"arrow.down.circle", "Software Updates", "Zentrova update feed",
            "When automatic checks are on, or when you choose Check for Updates…, Zentrova reads its signed update "
            "feed and normal connection metadata is sent. An update is downloaded only when one is offered and "
            "installed only after its signature is verified."},
        {"internaldrive", "Local-only Features", "No external API",
            "Battery temperature and history, thermal state, CPU, memory, disk, clock, calendar, notes, moon "
            "calculations, session settings, and the bundled JMA forecast-area map remain on this computer. The "
            "map is made from the Japan Meteorological Agency’s forecast-area GIS data and area table (Source: "
            "Japan Meteorological Agency, 気象庁「予報区等GISデータ」を加工して作成)."},
    };
    // Figures in these texts, such as "every five minutes", "three hours" or "40%", are plain
    // words and not read from any constant. If the umbrella threshold moved to 50%, this table
    // would go on saying 40% until its sentence was edited too, and the same holds for a changed
    // provider, default or storage place. Returning a reference avoids copying every long text on
    // each call; a caller that writes "auto rows = apiUsageRows()" makes a full copy, while "const
    // auto& rows" does not.
    return rows;
}

// Kept apart from the rows because the two lists do not correspond: there are far fewer links than
// rows, and neither refers to the other. Index 1, for example, is the radar row in one list and
// the Open-Meteo link in the other, so a caller must not match them by position. A provider's
// terms can concern several rows at once, as Open-Meteo is named for forecasts, precipitation and
// place search. A new row therefore needs no link, and adding or removing a link leaves the rows
// untouched.
const std::vector<APIUsageLink>& apiUsageLinks()
{
    // The label comes first and the address second, and the vector keeps the order written here. A
    // function-local static is initialised when control first passes this line, and the language
    // makes other threads arriving meanwhile wait until that is finished, so no lock is needed
    // here. Later calls skip the initialiser. If building the list threw, for instance on running
    // out of memory, the static would count as uninitialised and the next call would try again.
    // Addresses are stored as written: nothing at this point parses them or checks that they can
    // be reached.
    static const std::vector<APIUsageLink> links{
        {"View JMA terms", "https://www.jma.go.jp/jma/en/copyright.html"},
        {"View Open-Meteo terms", "https://open-meteo.com/en/terms"},
        {"View NOAA services", "https://tidesandcurrents.noaa.gov/web_services_info.html"},
        {"View X developer terms", "https://developer.x.com/en/developer-terms"},
    };
    // The reference stays good after the function returns because the vector is static; with an
    // ordinary local it would dangle at once. Since the vector is const and never grows after it
    // is built, pointers and iterators to its elements also stay valid between calls. That ends
    // when static objects are destroyed at program exit, so code running that late, such as the
    // destructor of another static object, must not count on the list still existing.
    return links;
}

} // namespace quillfen
