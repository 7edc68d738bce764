#pragma once

#include "core/Result.h"
#include "core/Uuid.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quillfen {

// The video editor's share of the update restart record: playhead, selections and playback.
struct VideoEditorRestartState {
    double currentTime = 0;
    std::optional<Uuid> selectedClipID;
    std::optional<Uuid> selectedTextClipID;
    bool wasPlaying = false;

    bool operator==(const VideoEditorRestartState&) const = default;
};

// "currentTime", "selectedClipID" and "selectedTextClipID" (left out when absent), "wasPlaying".
nlohmann::ordered_json encodeVideoEditorRestartState(const VideoEditorRestartState& state);
Result<VideoEditorRestartState, std::string> decodeVideoEditorRestartState(const nlohmann::json& json);

} // namespace quillfen
