#pragma once

#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <string>

namespace quillfen {

// One DJ deck's share of the update restart record.
struct DJDeckRestartState {
    std::string sourceURL; // the loaded file's URL, as its absolute string
    double currentTime = 0;
    double playbackRate = 1;
    double outputGain = 1;
    double highPassAmount = 0;
    bool lowPassEnabled = false;
    bool wasPlaying = false;

    bool operator==(const DJDeckRestartState&) const = default;
};

// All seven keys, in field order, all required.
nlohmann::ordered_json encodeDJDeckRestartState(const DJDeckRestartState& state);
Result<DJDeckRestartState, std::string> decodeDJDeckRestartState(const nlohmann::json& json);

} // namespace quillfen
