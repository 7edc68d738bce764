/*
 * Composes the multi-line text that describes the synthesizer to the assistant. The public
 * function refreshes the studio status, takes the current sound and that status, and joins them
 * with small helpers that each turn one track, score or sound into a phrase. Values are read with
 * `peek`, and the labels are fixed English rather than translated text.
 */
#include "Quillfen/Synth/SynthesizerScopeText.h"
#include "Quillfen/Foundation/Formatting.h"
#include "core/CLocaleNumbers.h"

#include "Quillfen/Synth/SynthesizerService.h"

#include <cstdio>

namespace quillfen {

namespace {

// "1 note", "3 notes".
std::string noteCount(const AISynthScore& score)
{
    return formatCount(static_cast<std::int64_t>(score.notes.size()), std::string("%1 note"), std::string("%1 notes"));
}

std::string twoDecimals(double value)
{
    char text[64];
    formatCNumbers(text, sizeof text, "%.2f", value);
    return text;
}

std::string synthesizerTrackSummary(const SynthTrackInfo& track)
{
    // The order decides when several flags are set: a track that holds audio and is being recorded
    // again reads "recording", and one waiting to record reads "queued", not "recorded".
    std::string state = track.isRecording ? "recording"
        : track.isQueued                  ? "queued"
        : track.hasAudio                  ? "recorded"
                                          : "empty";
    // Ids count from 0 and the text from 1, so id 0 without audio or effects gives "Track 1:
    // empty, effects=" with nothing after the equals sign.
    std::string text = "Track " + std::to_string(track.id + 1) + ": " + state + ", effects=";
    for (std::size_t i = 0; i < track.pedals.size(); ++i) {
        text += (i > 0 ? "," : "") + std::string(rawValue(track.pedals[i].kind));
    }
    return text;
}

std::string synthesizerScoreDraftLine(const AISynthScore& score)
{
    // The id leads the line because the assistant has to pass it back as score_id.
    return score.id.toString() + ", " + score.title + ", " + noteCount(score)
        + "; use sequence mode inspect with this score_id";
}

std::string synthesizerLastPerformanceLine(const AISynthScore& score)
{
    return score.title + ", " + noteCount(score) + "; mode save without score_id saves this exact snapshot";
}

// Names the first factory preset whose values equal the sound exactly, without tolerance:
// brightness 0.481 does not match a preset's 0.48. Tuning is left out of the comparison, in step
// with `applyFactoryPreset`, which keeps the user's tuning; a retuned preset is therefore still
// recognised by name.
std::string factorySoundMatch(const SynthParameters& sound)
{
    for (const SynthFactoryPreset& preset : synthFactoryPresets()) {
        const SynthParameters& candidate = preset.sound;
        if (candidate.instrument == sound.instrument && candidate.brightness == sound.brightness
            && candidate.texture == sound.texture && candidate.motion == sound.motion && candidate.space == sound.space
            && candidate.masterGain == sound.masterGain) {
            return preset.name;
        }
    }
    return "custom settings";
}

} // namespace

std::string synthesizerScopeText(SynthesizerService& synthesizer)
{
    // The refresh has to come before the `peek` below, since it may replace the status value that
    // `status` then refers to. The sound, by contrast, is a copy.
    synthesizer.refreshStudioStatus();
    const SynthParameters sound = synthesizer.currentSound();
    const SynthStudioStatus& status = synthesizer.studioStatus.peek();

    std::string tracks;
    for (std::size_t i = 0; i < status.tracks.size(); ++i) {
        tracks += (i > 0 ? "; " : "") + synthesizerTrackSummary(status.tracks[i]);
    }
    std::string instruments;
    for (const SynthInstrument instrument : allSynthInstruments()) {
        instruments += (instruments.empty() ? "" : ", ") + std::string(rawValue(instrument));
    }

    std::string text = "Active: " + std::string(synthesizer.isActive.peek() ? "yes" : "no");
    text += "\nInstrument: " + std::string(rawValue(sound.instrument));
    text += "\nFactory sound match: " + factorySoundMatch(sound)
        + " (sound recipe, not a classical excerpt)\nAvailable instruments: " + instruments;
    // Both scores are optional, and each is dereferenced only in the branch where it is set.
    text += "\nScore draft: " + (synthesizer.aiScore ? synthesizerScoreDraftLine(*synthesizer.aiScore) : "none");
    text += "\nScore playback: " + std::string(synthesizer.isPerformingAIScore() ? "playing" : "idle");
    text += "\nLast completed performance: "
        + (synthesizer.lastPerformedScore ? synthesizerLastPerformanceLine(*synthesizer.lastPerformedScore)
                                          : "none this session");
    text += "\nManual loop workspace: " + std::string(status.playing ? "playing" : "stopped") + ", "
        + std::to_string(status.bpm) + " BPM, "
        + formatCount(status.bars, std::string("%1 bar"), std::string("%1 bars")) + ". " + tracks
        + ". Imprint: " + (synthesizer.renderer().imprintEnabled() ? "enabled" : "off");
    text += ". These tracks and effects can affect audible output; current AI tools cannot edit or stop them. Use "
            "Tracks in the synth UI.\nPersistent music library: sequence mode list (optional query) discovers saved "
            "works across sessions; load saved_id creates an editable copy. Save after clear positive musical "
            "feedback; never infer praise from silence.\nTuning: ";
    text += twoDecimals(sound.tuningCents) + " cents; octave " + std::to_string(synthesizer.keyboardOctave.peek())
        + "; gain " + twoDecimals(sound.masterGain) + "; brightness " + twoDecimals(sound.brightness) + "; texture "
        + twoDecimals(sound.texture) + "; motion " + twoDecimals(sound.motion) + "; space " + twoDecimals(sound.space);
    return text;
}

} // namespace quillfen
