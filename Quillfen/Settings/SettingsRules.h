#pragma once

#include "Quillfen/AIChat/ModelVoiceAndKeyInterfaces.h"
#include "Quillfen/Dashboard/DesktopCorner.h"
#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/EarthData/AviationstackAPIKeyStore.h"
#include "Quillfen/Foundation/Observable.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillfen {

// The symbol of a module row, looked up with the row's English title ("square.grid.2x2" for a title
// the table does not hold).
const char* moduleSymbolName(std::string_view title);

// "Top" or "Bottom" of the dashboard's columns: the corner of that height on the side the current
// corner already has.
DesktopCorner verticalPositionCorner(DesktopCorner current, bool top);

// "No external display connected", "1 external display connected", "%d external displays connected".
QString externalDisplayCountText(int count);
// The world clocks' count, "%d of 4".
QString clockTimeZoneCountText(int count);
// The earthquake stepper's value, "%d most recent".
QString earthquakeCountText(int count);
// A forecast-length segment, "%d days".
QString forecastDaysText(int days);
// A share as a whole percentage in the current locale (0.999 gives "100%").
QString percentText(double fraction);

// The thermal cutoff's badge: the whole degrees (the fraction dropped), its "%lld °C" text and its
// warm colour above 45 °C.
struct ThermalCutoffBadge {
    long long degrees = 0;
    QString text;
    QString accessibilityValue; // "%lld degrees Celsius"
    bool isWarm = false;
};
ThermalCutoffBadge thermalCutoffBadge(double threshold);
inline constexpr int minimumTemperatureCutoff = 35;
inline constexpr int maximumTemperatureCutoff = 50;
// The history choices of "Keep history for", in order.
inline constexpr std::array<int, 3> temperatureRetentionChoices{7, 30, 90};

// "Current version: %@" with the version, or an em dash without one.
QString currentVersionText(const std::optional<std::string>& version);

// The "Voice agent" options in the picker's order, which is not the selection's case order.
inline constexpr std::array<std::pair<const char*, AIRealtimeVoiceSelection>, 3> voiceAgentOptions{{
    {"Voice 1 (Default)", AIRealtimeVoiceSelection::openAI},
    {"Voice 2", AIRealtimeVoiceSelection::xAI},
    {"Voice 3", AIRealtimeVoiceSelection::openAILive},
}};

// The longest key the key field takes. A pasted text longer than this is refused as a whole rather
// than cut and stored.
inline constexpr int maximumAPIKeyLength = 4096;
// Whether "Save Key" is enabled: some text is left after trimming.
bool canSaveAPIKeyDraft(const std::string& draft);

// The two actions of a key kept in the keychain. `save` and `remove` call the keychain once and give
// the error's message when it failed. On success the presence flag is set, the draft emptied and the
// feedback says what happened (`savedText`, `removedText`, looked up); on failure the feedback holds the
// error's message and nothing else changes (the draft keeps the typed text). A draft longer than
// maximumAPIKeyLength, or one holding a line break or another control character, is refused without
// calling the keychain. The key itself is never put into the
// feedback, the settings or the log.
void saveAPIKeyDraft(const std::function<std::optional<std::string>(const std::string& draft)>& save,
    Observable<bool>& hasKey, Observable<std::string>& draft, Observable<std::optional<std::string>>& feedback,
    const char* savedText);
void removeSavedAPIKey(const std::function<std::optional<std::string>()>& remove, Observable<bool>& hasKey,
    Observable<std::string>& draft, Observable<std::optional<std::string>>& feedback, const char* removedText);

// The flight-data key's two actions. Each calls the keychain once; on success it updates the presence
// flag, empties the draft and says what happened in the feedback; on failure the feedback holds the
// error's message and nothing else changes (the draft keeps the typed text). The key itself is never
// put into the feedback, the settings or the log.
void saveFlightAPIKey(const AviationstackAPIKeyStore& store, Observable<bool>& hasKey, Observable<std::string>& draft,
    Observable<std::optional<std::string>>& feedback);
void removeFlightAPIKey(const AviationstackAPIKeyStore& store, Observable<bool>& hasKey, Observable<std::string>& draft,
    Observable<std::optional<std::string>>& feedback);

// The sign-up page of the flight-data service's free plan.
inline constexpr const char* aviationstackSignUpURL = "https://aviationstack.com/signup/free";

} // namespace quillfen
