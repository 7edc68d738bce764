/*
 * Derives a spectral imprint from a snapshot of a studio track. The snapshot is taken first, under
 * the live renderer's lock; the rendering then works from it with a renderer of its own. A
 * recorded loop is analysed directly, while notes are first played into a stereo buffer, and both
 * paths end in the same analysis.
 */
#include "Quillfen/Synth/SynthImprintRender.h"

#include "Quillfen/Synth/SynthDSPRenderer.h"

#include <algorithm>
#include <mutex>

namespace quillfen {

namespace {

// Rendered in 93 full blocks and a last one of 3072 frames.
constexpr std::int64_t renderFrames = 384000;
constexpr std::uint32_t blockFrames = 4096;

Result<SynthImprint, SynthImprintError> analyzed(const SynthLoopAudio& loop)
{
    // Samples are interleaved left and right, so the span holds two floats per frame.
    auto bands = SynthImprint::bandsAnalyzing(
        std::span<const float>(loop.samples(), static_cast<std::size_t>(loop.frames()) * 2));
    if (!bands)
        return Failure(bands.error());
    return SynthImprint{std::move(bands.value())};
}

} // namespace

SynthImprintSource SynthImprintSource::copying(const SynthTrackStudio& studio)
{
    SynthImprintSource source;
    source.bpm = studio.bpm;
    source.bars = studio.bars;
    for (int i = 0; i < SynthTrackStudio::trackCount; ++i) {
        const auto& from = studio.track(i);
        auto& to = source.tracks[static_cast<std::size_t>(i)];
        to.audio = from.audio;
        to.notes = from.notes;
        to.micTexture = from.micTexture;
        to.controllers = from.controllers;
        to.automation = from.automation;
        // Only the settings are taken, not the live processors, so rendering builds fresh ones and
        // leaves the playing effects' state alone.
        for (const auto& pedal : from.pedals)
            to.pedals.push_back(pedal->settings);
        to.sound = from.sound;
        to.instrumentID = from.instrumentID;
        to.drumVariation = from.drumVariation;
        to.gain = from.gain;
        to.quantization = from.quantization;
        to.contentEndBeat = from.contentEndBeat;
    }
    return source;
}

Result<SynthImprint, SynthImprintError> renderImprintSource(const SynthImprintSource& source, int track)
{
    if (track < 0 || track >= SynthTrackStudio::trackCount)
        return Failure(SynthImprintError::corruptFile);
    const auto& chosen = source.tracks[static_cast<std::size_t>(track)];
    // A recording takes precedence, even if the track holds notes too.
    if (chosen.audio)
        return analyzed(*chosen.audio);
    // Also guarantees that the first note read further down exists.
    if (!chosen.notes || chosen.notes->count == 0)
        return Failure(SynthImprintError::corruptFile);

    // The studio as a saved session would load it, with only this track soloed, in song mode, from
    // the track's first note.
    SynthDSPRenderer renderer;
    renderer.setAcceptsInput(true);
    {
        std::lock_guard guard(renderer.lock());
        auto& studio = renderer.studio();
        studio.stop();
        studio.setTempo(source.bpm, source.bars);
        // Every track is rebuilt, not just the chosen one; the solo flag singles that one out. The
        // snapshot carries no mute or solo state, so a track muted in the live studio still yields
        // an imprint.
        for (int i = 0; i < SynthTrackStudio::trackCount; ++i) {
            const auto& from = source.tracks[static_cast<std::size_t>(i)];
            auto made = std::make_shared<SynthStudioTrack>();
            made->audio = from.audio;
            made->notes = from.notes;
            made->micTexture = from.micTexture;
            made->controllers = from.controllers;
            made->automation = from.automation;
            for (const auto& settings : from.pedals)
                made->pedals.push_back(std::make_unique<SynthPedalDSP>(settings));
            made->sound = from.sound;
            made->instrumentID = from.instrumentID;
            made->drumVariation = from.drumVariation;
            made->gain = from.gain;
            // Starts equal to the gain, so the opening of the render has no difference to smooth
            // out.
            made->smoothedGain = from.gain;
            made->quantization = from.quantization;
            made->contentEndBeat = from.contentEndBeat;
            made->muted = false;
            made->solo = i == track;
            studio.tracks[static_cast<std::size_t>(i)] = std::move(made);
        }
        studio.midiEnabled = true;
        for (int i = 0; i < SynthTrackStudio::trackCount; ++i) {
            auto& t = studio.track(i);
            // Runs once all tracks are replaced, because it acts on the new track objects and
            // their new pedals.
            if (i == studio.selected || t.hasContent())
                t.prepareEffects();
        }
        studio.songMode = true;
        // Skips the silence before the first note: if that lies at beat 16, the eight seconds
        // start there.
        studio.seek(chosen.notes->at(0).beat);
        if (studio.playing)
            studio.stop();
        else
            studio.play();
    }

    SynthLoopAudio loop(renderFrames);
    std::vector<float> left(blockFrames);
    std::vector<float> right(blockFrames);
    float* buffers[] = {left.data(), right.data()};
    for (std::int64_t done = 0; done < renderFrames;) {
        // The remainder limits the last block, so writing never runs past the loop's end.
        const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(blockFrames, renderFrames - done));
        renderer.render(count, buffers, 2, SynthTrackStudio::framesPerSecond);
        // Two floats per frame: after one block of 4096 frames, writing resumes at float 8192.
        float* out = loop.samples() + done * 2;
        for (std::uint32_t f = 0; f < count; ++f) {
            out[f * 2] = left[f];
            out[f * 2 + 1] = right[f];
        }
        done += count;
    }
    return analyzed(loop);
}

} // namespace quillfen
