/*
 * Builds an AIAppDataSnapshot by gathering one text for each requested scope that has a provider.
 * makeAIAppDataSnapshot first fixes a single capture time and the two time zones, then walks the
 * scopes and stores each text under its scope. The overview and modules texts are put together
 * here from the model's state, while scopes without a case of their own come from functions looked
 * up in the registry. A scope without a provider gets no entry at all, which readers tell apart
 * from an empty text.
 */
#include "Quillfen/AIControl/AIAppDataCapture.h"

#include "Quillfen/AIControl/AIAppControlInstructions.h"
#include "Quillfen/AIControl/AIAppControlLayout.h"

#include <array>
#include <charconv>

namespace quillfen {

namespace {

// "%.4f" with a point whatever the locale.
std::string fourDecimals(double value)
{
    // Turns 35.68951 into "35.6895". A number too long for the 64 bytes, such as 1e100, makes
    // to_chars report an error and ends as "nan" too.
    std::array<char, 64> buffer{};
    const auto [end, error]
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 4);
    return error == std::errc() ? std::string(buffer.data(), end) : std::string("nan");
}

const char* loaded(bool present)
{
    return present ? "loaded" : "not loaded";
}

const char* available(bool present)
{
    return present ? "available" : "unavailable";
}

} // namespace

// Reports mostly whether data is present, not the data itself; the weather place is the exception.
// The private modules are only named, so reading this scope reveals none of their content.
std::string overviewScopeText(const AIAppOverviewState& state)
{
    std::string text = "Weather location: " + state.weatherLocationName + " (" + fourDecimals(state.weatherLatitude)
        + ", " + fourDecimals(state.weatherLongitude) + ")";
    text += "\nCached modules: weather ";
    text += loaded(state.hasWeatherForecast);
    text += "; radar ";
    text += loaded(state.hasRadarFrame);
    text += "; tides ";
    text += loaded(state.hasTideForecast);
    text += "; earthquakes ";
    text += loaded(state.hasEarthquakeFeed);
    text += "; moon available (calculated locally); battery temperature ";
    text += available(state.hasBatteryTemperature);
    text += "; system metrics ";
    text += available(state.hasSystemMetrics);
    text += ".\nKeep-awake session: ";
    text += state.hasSession ? "active" : "inactive";
    text += ".\nPrivate local modules: calendar, note, todos, and vocabulary are available only through their "
            "individual scopes.";
    return text;
}

std::string modulesScopeText(const AIAppControlModel& model)
{
    std::string text;
    for (const DesktopModule module : allDesktopModules()) {
        // The break goes before each entry except the first, so the text has no trailing line
        // break.
        if (!text.empty()) {
            text += '\n';
        }
        text += "- ";
        text += rawValue(module);
        text += ": ";
        text += model.isModuleVisible(module) ? "visible" : "hidden";
        text += model.side(module) == DesktopSide::right ? ", right, " : ", left, ";
        text += aiModulePresentation(model, module);
    }
    return text;
}

AIAppDataSnapshot makeAIAppDataSnapshot(const AIAppControlModel& model, const AIAppControlRegistry& registry,
    Date capturedAt, const std::optional<std::set<AIAppDataScope>>& scopes)
{
    AIAppDataCaptureContext context;
    context.capturedAt = capturedAt;
    context.localTimeZone = QTimeZone::systemTimeZone();
    context.weatherTimeZone = aiTimeZoneOrSystem(model.weatherTimeZoneIdentifier());

    AIAppDataSnapshot snapshot;
    snapshot.capturedAt = capturedAt;
    snapshot.localTimeZoneIdentifier = context.localTimeZone.id().toStdString();

    // No set at all means every scope, but an empty set means none: the snapshot then carries its
    // time and zone without sections.
    const auto requested = [&scopes](AIAppDataScope scope) { return !scopes || scopes->count(scope) != 0; };
    for (const AIAppDataScope scope : allAppDataScopes()) {
        if (scope == AIAppDataScope::overview || !requested(scope)) {
            continue;
        }
        switch (scope) {
        case AIAppDataScope::localTime:
            snapshot.sections[scope] = "Current time: " + aiAppDataTimestamp(capturedAt, context.localTimeZone);
            break;
        case AIAppDataScope::modules:
            snapshot.sections[scope] = modulesScopeText(model);
            break;
        case AIAppDataScope::wallpaper:
            // The entry is made only once a designer is found, because indexing the map earlier
            // would leave an empty text where the envelope should say that no data is available.
            if (const AIWallpaperDesigner* designer = registry.wallpaperDesigner()) {
                snapshot.sections[scope] = designer->summary(model.desktopAnimatedWallpaper()) + "\n"
                    + aiAnimatedWallpaperScopeInstructions();
            }
            break;
        default:
            if (const AIAppDataScopeText* text = registry.scopeText(scope)) {
                snapshot.sections[scope] = (*text)(context);
            }
            break;
        }
    }
    // Captured after the loop, so the overview state is read once the registered texts have run.
    // The map is sorted by scope, so the late insertion doesn't change where the entry stands.
    if (requested(AIAppDataScope::overview)) {
        snapshot.sections[AIAppDataScope::overview] = overviewScopeText(model.overviewState());
    }
    return snapshot;
}

} // namespace quillfen
