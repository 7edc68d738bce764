/*
 * Sizes a track's loop buffer, reports the track's state and memory use, and maintains its space
 * echo and held notes. The space echo is created lazily from the sound's space value, either while
 * effects are prepared or after a sound change; only the latter retunes an existing echo.
 */
#include "Quillfen/SynthStudio/SynthStudioTrack.h"

#include <algorithm>

namespace quillfen {

// A zero or negative length gives one frame. The buffer is sized from m_frames, so that member
// must stay declared before m_samples.
SynthLoopAudio::SynthLoopAudio(std::int64_t frames)
    : m_frames(static_cast<int>(std::clamp<std::int64_t>(frames, 1, maximumFrames)))
    , m_samples(std::make_unique<float[]>(2 * static_cast<std::size_t>(m_frames)))
{
}

SynthStudioTrack::SynthStudioTrack()
{
    pedals.reserve(maximumEffects);
}

SynthTrackInfo SynthStudioTrack::info(int id) const
{
    SynthTrackInfo row;
    row.id = id;
    // A queued track reports no audio even when it already has content.
    row.hasAudio = hasContent() && !queued;
    row.isRecording = recording || holdsNotes();
    row.isQueued = queued;
    row.muted = muted;
    row.solo = solo;
    row.gain = gain;
    row.pedals.reserve(pedals.size());
    for (const auto& pedal : pedals)
        row.pedals.push_back(pedal->settings);
    row.instrumentID = instrumentID;
    row.drumVariation = drumVariation;
    row.micFrames = micTexture ? static_cast<int>(micTexture->samples().size()) : 0;
    row.noteCount = notes ? notes->count : 0;
    row.quantization = quantization;
    row.automationCount = static_cast<int>(automation.size());
    return row;
}

std::int64_t SynthStudioTrack::memoryBytes() const
{
    std::int64_t bytes = 0;
    // A stereo frame is two 4-byte floats, hence 8 bytes.
    if (audio)
        bytes += 8 * static_cast<std::int64_t>(audio->frames());
    if (notes)
        bytes += 32768 * static_cast<std::int64_t>(notes->pageCount());
    if (micTexture)
        bytes += 4 * static_cast<std::int64_t>(micTexture->samples().size());
    const auto effectBytes
        = [](const SynthPedalDSP& effect) { return 464 + 4 * static_cast<std::int64_t>(effect.delay.size()); };
    if (spaceEffect)
        bytes += effectBytes(*spaceEffect);
    for (const auto& pedal : pedals)
        bytes += effectBytes(*pedal);
    bytes += 24 * static_cast<std::int64_t>(controllers.size());
    bytes += 112 * static_cast<std::int64_t>(automation.size());
    return bytes;
}

SynthPedalSettings synthSpaceEchoSettings(const Uuid& id, double space)
{
    SynthPedalSettings settings;
    settings.id = id;
    settings.kind = SynthPedalKind::analogDelay;
    settings.mix = 0.28 * space;
    // A space of 0.5 gives (0.18 + 0.17 - 0.045) / 0.8 = 0.38125, and the mix is then 0.14.
    settings.amount = (0.36 * space + 0.17 - 0.045) / 0.8;
    settings.character = (0.47 * space + 0.18) / 0.82;
    return settings;
}

void SynthStudioTrack::prepareEffects()
{
    for (auto& pedal : pedals)
        pedal->prepareDelayBuffer();
    if (sound.space > 0 && !spaceEffect)
        spaceEffect = std::make_unique<SynthPedalDSP>(synthSpaceEchoSettings(Uuid::random(), sound.space));
}

void SynthStudioTrack::updateSpaceEcho()
{
    if (!spaceEffect) {
        if (sound.space > 0)
            spaceEffect = std::make_unique<SynthPedalDSP>(synthSpaceEchoSettings(Uuid::random(), sound.space));
        return;
    }
    // Reuses the effect and its id, so a space of 0 computes a zero mix instead of destroying the
    // echo.
    spaceEffect->settings = synthSpaceEchoSettings(spaceEffect->settings.id, sound.space).normalized();
}

std::optional<SynthPendingNote> SynthStudioTrack::takePending(int key)
{
    // If a key is held twice, the earliest started note is taken first.
    const auto found
        = std::find_if(pending.begin(), pending.end(), [key](const auto& entry) { return entry.first == key; });
    if (found == pending.end())
        return std::nullopt;
    // Copied before the erase, which invalidates the iterator; erasing keeps the remaining notes
    // in start order.
    const SynthPendingNote note = found->second;
    pending.erase(found);
    return note;
}

} // namespace quillfen
