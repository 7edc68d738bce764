#pragma once

#include "Quillfen/ClipEditor/AudioEditorRestartState.h"
#include "Quillfen/DJDeck/DJDeckRestartState.h"
#include "Quillfen/Podcasts/PodcastRestartState.h"
#include "core/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

class AppModel;
class SettingsStore;

// The media work kept across every way out of the program (a quit, a termination signal, the session's
// end), as the video editor keeps its projects: the clip editor's timeline, the tracks loaded on the two
// decks and the podcast's place in its episode. Written as the program ends and put back by the next
// start, paused (a start plays nothing by itself). A relaunch for an update brings back its own, fuller
// record instead.
struct AppMediaWorkspace {
    static constexpr const char* defaultsKey = "mediaWorkspace.v1";

    AudioEditorRestartState audioEditor;
    std::optional<DJDeckRestartState> firstDeck;
    std::optional<DJDeckRestartState> secondDeck;
    PodcastRestartState podcasts;

    // Stores the record under `defaultsKey` and saves the settings at once; the failure's description.
    Result<void, std::string> save(SettingsStore& defaults) const;
    // The stored record; nothing when none is stored; the failure's description when it cannot be read.
    static Result<std::optional<AppMediaWorkspace>, std::string> load(const SettingsStore& defaults);

    bool operator==(const AppMediaWorkspace&) const = default;
};

// From now on keeps `model`'s media workspace (`AppModel::saveMediaWorkspace`) soon after each change of
// the clip editor's timeline, the tracks and settings of the two decks or their playing, so that a crash
// loses at most the last moment's work; the settings file is replaced atomically at each write. The start
// calls it once what the last run kept is back in place; a second call changes nothing.
void keepMediaWorkspaceAsItChanges(AppModel& model);
// Stops that keeping (the termination's preparation, before it keeps the workspace one last time and
// empties the editors).
void stopKeepingMediaWorkspace(AppModel& model);

// "audioEditor", "firstDeck"?, "secondDeck"?, "podcasts" (? left out when absent), as the update
// restart record writes the same members.
Result<std::string, std::string> encodeAppMediaWorkspace(const AppMediaWorkspace& workspace);
Result<AppMediaWorkspace, std::string> decodeAppMediaWorkspace(std::string_view data);

} // namespace quillfen
