/*
 * Turns the clip editor's restart state into JSON and back. The state holds clips and each clip a
 * selection, and the decoders nest in the same way. Encoder and decoder share their key names only
 * by spelling them alike, so a key must be changed on both sides together. Each decoder reads its
 * fields first, checks failed() once, and only then uses the values.
 */
#include "Quillfen/ClipEditor/AudioEditorRestartState.h"

#include "Quillfen/Foundation/RestartStateCoding.h"

namespace quillfen {

using namespace restartcoding;

nlohmann::ordered_json encodeAudioTimelineClip(const AudioTimelineClip& clip)
{
    nlohmann::ordered_json peaks = nlohmann::ordered_json::array();
    for (const float peak : clip.waveformPeaks) {
        peaks.push_back(floatJsonValue(peak));
    }
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = clip.id.toString();
    json["sourceURL"] = clip.sourceURL;
    json["title"] = clip.title;
    json["duration"] = clip.duration;
    json["waveformPeaks"] = std::move(peaks);
    json["timelineStart"] = clip.timelineStart;
    json["selection"] = nlohmann::ordered_json{{"start", clip.selection.start}, {"end", clip.selection.end}};
    json["gain"] = floatJsonValue(clip.gain);
    json["usesFadeIn"] = clip.usesFadeIn;
    json["usesFadeOut"] = clip.usesFadeOut;
    json["isAnalyzing"] = clip.isAnalyzing;
    // An unset track is left out instead of written as 0, so that after decoding "no track chosen"
    // still differs from the first track.
    if (clip.trackIndex) {
        json["trackIndex"] = *clip.trackIndex;
    }
    return json;
}

namespace {

Result<AudioClipSelection, std::string> decodeSelection(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    const auto start = decoder.requiredDouble("start");
    const auto end = decoder.requiredDouble("end");
    // This check has to come before the values are dereferenced, since a missing or wrong field
    // leaves nothing to dereference.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    return AudioClipSelection{*start, *end};
}

} // namespace

Result<AudioTimelineClip, std::string> decodeAudioTimelineClip(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    const auto id = requiredUuid(decoder, "id");
    // The URL, title and peaks are not const because they are moved into the clip below; const
    // would quietly turn those moves into copies.
    auto sourceURL = requiredUrl(decoder, "sourceURL");
    auto title = decoder.requiredString("title");
    const auto duration = decoder.requiredDouble("duration");
    auto peaks = requiredFloatArray(decoder, "waveformPeaks");
    const auto timelineStart = decoder.requiredDouble("timelineStart");
    const auto selection = requiredRecord<AudioClipSelection>(decoder, "selection", decodeSelection);
    const auto gain = requiredFloat(decoder, "gain");
    const auto fadeIn = decoder.requiredBool("usesFadeIn");
    const auto fadeOut = decoder.requiredBool("usesFadeOut");
    const auto analyzing = decoder.requiredBool("isAnalyzing");
    const auto trackIndex = decoder.optionalInt("trackIndex");
    // One check covers the fields read above. No clip is built from a partly readable record.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    AudioTimelineClip clip;
    clip.id = *id;
    clip.sourceURL = std::move(*sourceURL);
    clip.title = std::move(*title);
    clip.duration = *duration;
    clip.waveformPeaks = std::move(*peaks);
    clip.timelineStart = *timelineStart;
    clip.selection = *selection;
    clip.gain = *gain;
    clip.usesFadeIn = *fadeIn;
    clip.usesFadeOut = *fadeOut;
    clip.isAnalyzing = *analyzing;
    // Handed over as an optional, without a default: a record without the key gives a clip without
    // a track.
    clip.trackIndex = trackIndex;
    return clip;
}

nlohmann::ordered_json encodeAudioEditorRestartState(const AudioEditorRestartState& state)
{
    nlohmann::ordered_json clips = nlohmann::ordered_json::array();
    for (const auto& clip : state.clips) {
        clips.push_back(encodeAudioTimelineClip(clip));
    }
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["clips"] = std::move(clips);
    // The selection, track count and selected track are written only when set, matching the
    // optional reads in the decoder. Playhead and wasPlaying are always written because the
    // decoder requires them.
    if (state.selectedClipID) {
        json["selectedClipID"] = state.selectedClipID->toString();
    }
    json["playhead"] = state.playhead;
    json["wasPlaying"] = state.wasPlaying;
    if (state.trackCount) {
        json["trackCount"] = *state.trackCount;
    }
    if (state.selectedTrack) {
        json["selectedTrack"] = *state.selectedTrack;
    }
    return json;
}

Result<AudioEditorRestartState, std::string> decodeAudioEditorRestartState(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    // Each element goes through decodeAudioTimelineClip(), so a clip has the same form here as on
    // its own.
    auto clips = requiredRecordArray<AudioTimelineClip>(decoder, "clips", decodeAudioTimelineClip);
    const auto selected = optionalUuid(decoder, "selectedClipID");
    const auto playhead = decoder.requiredDouble("playhead");
    const auto wasPlaying = decoder.requiredBool("wasPlaying");
    const auto trackCount = decoder.optionalInt("trackCount");
    const auto selectedTrack = decoder.optionalInt("selectedTrack");
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    // The values are matched to the state's fields by position. The last two both come from
    // optionalInt(), so swapping them could go unnoticed by the compiler.
    return AudioEditorRestartState{std::move(*clips), selected, *playhead, *wasPlaying, trackCount, selectedTrack};
}

} // namespace quillfen
