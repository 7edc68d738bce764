/*
 * Turns podcast episodes and the player's restart record into JSON and back. Encoding adds keys
 * one by one to an ordered object, so the output keeps the order of the statements. Decoding reads
 * the fields through one JsonDecoder and asks it for failure once, after the last read. The
 * restart pair calls the episode pair for both the episode list and the current episode, so a
 * change to the episode's keys affects both places.
 */
#include "Quillfen/Podcasts/PodcastRestartState.h"

#include "Quillfen/Foundation/RestartStateCoding.h"

namespace quillfen {

using namespace restartcoding;

nlohmann::ordered_json encodePodcastEpisode(const PodcastEpisode& episode)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = episode.id;
    json["title"] = episode.title;
    // An empty optional leaves its key out altogether; no null is written.
    if (episode.descriptionText) {
        json["descriptionText"] = *episode.descriptionText;
    }
    json["audioURL"] = episode.audioURL;
    if (episode.artworkURL) {
        json["artworkURL"] = *episode.artworkURL;
    }
    if (episode.publishedAt) {
        // The date is stored as its bare sinceReference number, not as formatted text.
        json["publishedAt"] = episode.publishedAt->sinceReference;
    }
    if (episode.duration) {
        json["duration"] = *episode.duration;
    }
    return json;
}

Result<PodcastEpisode, std::string> decodePodcastEpisode(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    auto id = decoder.requiredString("id");
    auto title = decoder.requiredString("title");
    auto description = decoder.optionalString("descriptionText");
    auto audioURL = requiredUrl(decoder, "audioURL");
    auto artworkURL = optionalUrl(decoder, "artworkURL");
    const auto publishedAt = decoder.optionalDate("publishedAt");
    const auto duration = decoder.optionalDouble("duration");
    // This test has to come before the dereferences below: id, title and audioURL hold values only
    // if their reads succeeded. The optional fields are moved on as they are, empty or not.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    return PodcastEpisode{std::move(*id), std::move(*title), std::move(description), std::move(*audioURL),
        std::move(artworkURL), publishedAt, duration};
}

nlohmann::ordered_json encodePodcastRestartState(const PodcastRestartState& state)
{
    nlohmann::ordered_json episodes = nlohmann::ordered_json::array();
    for (const auto& episode : state.episodes) {
        episodes.push_back(encodePodcastEpisode(episode));
    }
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["episodes"] = std::move(episodes);
    if (state.currentEpisode) {
        json["currentEpisode"] = encodePodcastEpisode(*state.currentEpisode);
    }
    json["currentTime"] = state.currentTime;
    json["duration"] = state.duration;
    if (state.artworkURL) {
        json["artworkURL"] = *state.artworkURL;
    }
    json["wasPlaying"] = state.wasPlaying;
    return json;
}

Result<PodcastRestartState, std::string> decodePodcastRestartState(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    // The episode decoder is passed in as the reader for the elements here and for the single
    // record on the next line.
    auto episodes = requiredRecordArray<PodcastEpisode>(decoder, "episodes", decodePodcastEpisode);
    auto current = optionalRecord<PodcastEpisode>(decoder, "currentEpisode", decodePodcastEpisode);
    const auto currentTime = decoder.requiredDouble("currentTime");
    const auto duration = decoder.requiredDouble("duration");
    auto artworkURL = optionalUrl(decoder, "artworkURL");
    const auto wasPlaying = decoder.requiredBool("wasPlaying");
    // As with an episode, the required values are dereferenced only after this test has passed.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    return PodcastRestartState{
        std::move(*episodes), std::move(current), *currentTime, *duration, std::move(artworkURL), *wasPlaying};
}

} // namespace quillfen
