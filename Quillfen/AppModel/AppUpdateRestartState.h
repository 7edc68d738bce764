#pragma once

#include "Quillfen/Astronomy/AstronomyRestartState.h"
#include "Quillfen/ClipEditor/AudioEditorRestartState.h"
#include "Quillfen/DJDeck/DJDeckRestartState.h"
#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Podcasts/PodcastRestartState.h"
#include "Quillfen/SystemCards/CalculatorState.h"
#include "Quillfen/VideoEditor/Project/VideoEditorRestartState.h"
#include "core/Date.h"
#include "core/Result.h"
#include "core/Uuid.h"
#include "core/power/Session.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

class SettingsStore;

// Why the update restart record could not be written or read.
struct AppUpdateRestartStateError {
    enum class Kind {
        valueMissing, // reading: a required member is missing or null
        dataCorrupted, // reading: not JSON, a member of the wrong type, an invalid value
        invalidValue, // writing: a number that is not finite
        synchronizeFailed, // writing: the settings could not be saved
    };
    Kind kind = Kind::dataCorrupted;
    std::string detail; // the coder's message, naming the member (for logs and tests)

    // The platform's user-facing description of the kind, for "Could not restore your update
    // workspace: %@" and "Could not save your workspace: %@".
    std::string localizedDescription() const;

    bool operator==(const AppUpdateRestartStateError&) const = default;
};

// The workspace saved just before the application quits to install an update, and applied when
// the new version connects its model. Each feature fills and applies its own nested record.
struct AppUpdateRestartState {
    static constexpr const char* defaultsKey = "appUpdateRestartState.v1";
    static constexpr const char* recoveryDefaultsKey = "appUpdateRestartState.recovery.v1";

    CalculatorState calculator;
    std::string chatDraft;
    Uuid conversationID;
    AudioEditorRestartState audioEditor;
    VideoEditorRestartState videoEditor;
    std::optional<DJDeckRestartState> firstDeck;
    std::optional<DJDeckRestartState> secondDeck;
    bool decksAreSwapped = false;
    double crossfader = 0;
    PodcastRestartState podcasts;
    AstronomyRestartState astronomy;
    std::optional<DesktopModule> expandedModule;
    std::optional<DesktopModule> fullDesktopModule;
    bool expandedSynth = false;
    bool expandedDJ = false;
    bool expandedAudioEditor = false;
    bool expandedVideoEditor = false;
    std::optional<Session> session;
    bool timeZoneConverterActive = false;
    std::optional<Date> timeZoneConverterAnchor;
    double timeZoneConverterOffset = 0; // minutes

    // Stores the record's data under `defaultsKey` and saves the settings at once. Fails when the
    // record cannot be encoded (nothing is stored) or the settings cannot be saved (the data has been
    // handed to the store all the same).
    Result<void, AppUpdateRestartStateError> save(SettingsStore& defaults) const;
    // The record stored under `defaultsKey`; nothing when no data is stored there. Loading leaves
    // the stored data in place.
    static Result<std::optional<AppUpdateRestartState>, AppUpdateRestartStateError> load(const SettingsStore& defaults);

    bool operator==(const AppUpdateRestartState&) const = default;
};

// The JSON object, keys in field order, optional members left out when absent.
nlohmann::ordered_json encodeAppUpdateRestartStateJson(const AppUpdateRestartState& state);
// The stored data: compact JSON text. Fails (invalidValue) when any number is not finite.
Result<std::string, AppUpdateRestartStateError> encodeAppUpdateRestartState(const AppUpdateRestartState& state);
// Reads the stored data. Unknown keys are ignored; optional keys may be missing or null; a required
// key missing or of the wrong type anywhere, nested records included, fails the whole record.
Result<AppUpdateRestartState, AppUpdateRestartStateError> decodeAppUpdateRestartState(std::string_view data);
Result<AppUpdateRestartState, AppUpdateRestartStateError> decodeAppUpdateRestartStateJson(const nlohmann::json& json);

} // namespace quillfen
