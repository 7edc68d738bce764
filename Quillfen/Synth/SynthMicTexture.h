#pragma once

#include "core/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {

// Why a texture could not be built or read: the samples or the file are not a valid texture
// ("corrupt"), or the file system failed (its message).
struct SynthMicTextureError {
    enum class Kind { corrupt, fileSystem };
    Kind kind = Kind::corrupt;
    std::string message;

    static SynthMicTextureError corrupt()
    {
        return {Kind::corrupt, "The file couldn’t be opened because it isn’t in the correct format."};
    }
    bool operator==(const SynthMicTextureError&) const = default;
};

// A short microphone recording at 24,000 Hz made playable: notes read it at a speed set by their
// pitch, looping over [fade, n) with a crossfade from the tail into the start. Immutable; shared by
// tracks, sounding voices and session writers.
class SynthMicTexture {
public:
    static constexpr int sampleRate = 24000;
    static constexpr int minimumSamples = 240;
    static constexpr int maximumSamples = 24000;

    // Normalises raw captured samples (mean removed, peak scaled to 0.8 and at most 4x, root note 60).
    static Result<std::shared_ptr<const SynthMicTexture>, SynthMicTextureError> fromCapturedSamples(
        const std::vector<float>& samples);
    // Reads a texture file, expecting `sampleCount` samples.
    static Result<std::shared_ptr<const SynthMicTexture>, SynthMicTextureError> read(
        const std::string& path, int sampleCount);
    // Writes the file: "HVT1", the count, the root note, the samples (all little-endian).
    Result<void, SynthMicTextureError> write(const std::string& path) const;

    const std::vector<float>& samples() const { return m_samples; }
    int rootNote() const { return m_rootNote; }
    // Texture samples per cycle of the root note.
    double playbackRatio() const { return m_playbackRatio; }
    int fadeLength() const { return m_fade; }

    double sample(double position) const;
    double loopedSample(double position) const;
    double advance(double position, double step) const;

    SynthMicTexture(std::vector<float> samples, int rootNote);

private:
    std::vector<float> m_samples;
    int m_rootNote = 60;
    double m_playbackRatio = 0;
    int m_fade = 0;
};

// One chunk of interleaved signed 16-bit PCM from the microphone capture, as the sampler reads it.
struct SynthMicPCMChunk {
    const std::int16_t* samples = nullptr;
    std::size_t byteCount = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t channels = 0;
};

// The live microphone state while the microphone is on: a one-second history at 24,000 Hz and a
// live-playback queue. Every operation runs under the renderer's lock; nothing allocates after
// construction.
class SynthMicInputState {
public:
    static constexpr int historyLength = 24000;
    static constexpr int queueLength = 8192;

    explicit SynthMicInputState(int track);

    void append(const SynthMicPCMChunk& chunk);
    // The next live sample for a 48,000 Hz output (two output frames use one queued sample).
    double nextMonitorSample();
    std::vector<float> recentSamples() const;

    int track;
    bool monitoring = false;
    double gain = 1.0;
    std::vector<float> history;
    std::vector<float> fifo;
    int historyCursor = 0;
    int writeCursor = 0;
    int readCursor = 0;
    int available = 0;
    double outputFraction = 0;
    double sourcePosition = 0;
    double lowpass = 0;
    double previous = 0;
    std::uint32_t inputRate = 0;
    int count = 0;
    double level = 0;
    std::uint64_t generation = 0;
};

} // namespace quillfen
