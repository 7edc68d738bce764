#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// One playable episode of a podcast feed (the plain record; URLs as their absolute strings).
struct PodcastEpisode {
    std::string id;
    std::string title;
    std::optional<std::string> descriptionText;
    std::string audioURL;
    std::optional<std::string> artworkURL;
    std::optional<Date> publishedAt;
    std::optional<double> duration; // seconds

    bool operator==(const PodcastEpisode&) const = default;
};

// The podcast player's share of the update restart record.
struct PodcastRestartState {
    std::vector<PodcastEpisode> episodes;
    std::optional<PodcastEpisode> currentEpisode;
    double currentTime = 0;
    double duration = 0;
    std::optional<std::string> artworkURL;
    bool wasPlaying = false;

    bool operator==(const PodcastRestartState&) const = default;
};

// Episode: "id", "title", "descriptionText"?, "audioURL", "artworkURL"?, "publishedAt"?, "duration"?
// Restart record: "episodes", "currentEpisode"?, "currentTime", "duration", "artworkURL"?,
// "wasPlaying". Members marked ? are left out when absent.
nlohmann::ordered_json encodePodcastEpisode(const PodcastEpisode& episode);
Result<PodcastEpisode, std::string> decodePodcastEpisode(const nlohmann::json& json);
nlohmann::ordered_json encodePodcastRestartState(const PodcastRestartState& state);
Result<PodcastRestartState, std::string> decodePodcastRestartState(const nlohmann::json& json);

} // namespace quillfen
