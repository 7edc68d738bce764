#pragma once

#include "Quillfen/Synth/SynthMIDIMessage.h"
#include "Quillfen/Synth/SynthMicTexture.h"
#include "Quillfen/Synth/SynthVoice.h"
#include "Quillfen/SynthStudio/SynthImprint.h"
#include "Quillfen/SynthStudio/SynthParameters.h"
#include "Quillfen/SynthStudio/SynthPerformance.h"
#include "Quillfen/SynthStudio/SynthTrackStudio.h"
#include "Quillfen/SynthStudio/SynthWideVectors.h"
#include "core/Uuid.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillfen {

struct SynthNoteVisualEvent {
    std::uint64_t id = 0;
    int note = 0;
    double velocity = 0;
    bool operator==(const SynthNoteVisualEvent&) const = default;
};

// The meter and note state the views draw.
struct SynthVisualFrame {
    double energy = 0;
    double bass = 0;
    double mid = 0;
    double high = 0;
    double transient = 0;
    std::vector<int> activeNotes;
    std::vector<SynthNoteVisualEvent> noteEvents;

    static SynthVisualFrame silent() { return {}; }
    bool operator==(const SynthVisualFrame&) const = default;
};

// The synthesizer's real-time renderer: voices, live sound, the studio it owns, the microphone
// monitor, the imprint, the stereo "space" delay, the output stage and the meter. One lock guards all
// of it: the render thread holds it for each buffer; every other caller for one short operation.
// Operations marked "caller holds the lock" expect `lock()` to be held; all others take it.
// Nothing on the render path allocates: voice and event storage is reserved once.
class SynthDSPRenderer {
public:
    static constexpr std::size_t maximumVoices = 128;
    static constexpr std::size_t channelKeys = 80;
    static constexpr std::size_t delayLineLength = 48000;
    // The most frames the voices are rendered in at once.
    static constexpr std::size_t blockFrames = 512;
    // The distance between two of the block's sample arrays: a little more than the block, so that
    // the same sample of two arrays never shares its address modulo 4 KiB (which stalls the loads).
    static constexpr std::size_t blockStride = blockFrames + 24;

    struct PerformanceState {
        bool isRunning = false;
        bool isCompleted = false;
    };

    SynthDSPRenderer();

    std::mutex& lock() const { return m_lock; }

    // Renders one buffer of non-interleaved float samples (left, then right when present).
    int render(std::uint32_t frameCount, float* const* buffers, int bufferCount, double sampleRate);

    // Caller holds the lock.
    void handle(const SynthMIDIMessage& message, std::optional<std::uint64_t> scoreVoiceID = std::nullopt,
        std::optional<int> trackID = std::nullopt, const SynthTrackNote* note = nullptr, bool record = false);
    int gateFrames(const SynthTrackNote& note) const;
    std::shared_ptr<const SynthMicTexture> micTexture(int track) const;
    void applyController(int track, std::uint8_t channel, std::uint8_t controller, int value);
    bool acceptsInputLocked() const { return m_acceptsInput; }
    SynthTrackStudio& studio() { return m_studio; }
    const SynthVisualFrame& meterLocked() const { return m_meter; }
    std::unique_ptr<SynthMicInputState>& microphone() { return m_microphone; }
    const SynthParameters& parametersLocked() const { return m_parameters; }
    const std::vector<SynthVoice>& voicesLocked() const { return m_voices; }
    const std::array<double, channelKeys>& pitchBendLocked() const { return m_pitchBend; }
    bool isSustainDownLocked(std::uint8_t key) const { return m_sustain.test(key); }

    void setParameters(const SynthParameters& parameters);
    SynthParameters parameters() const;
    void setAcceptsInput(bool accepts);
    bool acceptsInput() const;
    void setImprint(std::optional<SynthImprint> imprint, double mix, double formant);
    bool imprintEnabled() const;
    bool startPerformance(std::shared_ptr<const SynthPerformance> performance, const Uuid& id);
    PerformanceState performanceState(const Uuid& id) const;
    void stopPerformance(const Uuid& id);
    void stopAllNotes();
    void releaseTrackVoices();
    void releaseIdleEffectMemory();
    // Whether the output has nothing to play: no voice, performance, studio playback or take, no
    // microphone, and the last buffer (with any effect tail) below the meter's floor.
    bool isQuiet() const;
    void setMicrophoneMonitoring(bool monitoring, double gain);
    SynthVisualFrame meter() const;
    // The notes at positions [from, to) of a track's store, under the lock; none when the track no
    // longer holds that store.
    std::optional<std::vector<SynthTrackNote>> copyNotes(
        int track, const std::shared_ptr<SynthNoteStorage>& storage, std::int64_t from, std::int64_t to) const;

private:
    struct Route {
        const SynthParameters* sound;
        std::optional<int> track;
        std::uint8_t key;
    };
    Route route(std::uint8_t channel, std::optional<int> trackID) const;
    std::uint8_t keyOf(const SynthVoice& voice) const;
    double centsOf(const SynthVoice& voice) const;
    const SynthParameters& soundOf(const SynthVoice& voice) const;
    void release(SynthVoice& voice) const;
    void noteOn(const SynthMIDIMessage& message, std::optional<std::uint64_t> scoreVoiceID, const Route& route,
        const SynthTrackNote* note);
    struct Bands {
        double bass = 0;
        double mid = 0;
        double high = 0;
    };
    void retirePerformance();
    void playDueEvents();
    void advancePerformanceClock();
    void playFrameEvents();
    bool passQuietFrame();
    // The buffers of `render` (left, and right when not null), in the plain and in the wide build
    // (SynthWideVectors.h).
    template <bool Wide> SYNTH_WIDE_INLINED void renderBuffers(std::uint32_t frameCount, float* left, float* right);
    void renderBuffersWide(std::uint32_t frameCount, float* left, float* right);
    SYNTH_WIDE_INLINED void renderVoices(std::size_t frames, bool studioActive, Bands& bands);
    double* blockMix(std::size_t channel) { return m_blockMix.data() + channel * blockStride; }

    mutable std::mutex m_lock;
    SynthParameters m_parameters{SynthInstrument::aetherGlass, 0, 0.62, 0.48, 0.38, 0.58, 0.72};
    SynthTrackStudio m_studio;
    std::optional<SynthImprint> m_imprint;
    double m_imprintMix = 0;
    double m_imprintFormant = 0;
    std::unique_ptr<SynthMicInputState> m_microphone;
    std::vector<SynthVoice> m_voices;
    std::uint64_t m_ageCounter = 0;
    std::bitset<channelKeys> m_sustain;
    std::array<double, channelKeys> m_pitchBend{};
    std::array<double, channelKeys> m_modulation{};
    std::array<double, channelKeys> m_pressure{};
    std::vector<float> m_delayLeft;
    std::vector<float> m_delayRight;
    double m_delayToneLeft = 0;
    double m_delayToneRight = 0;
    double m_smoothedGain = 0;
    std::size_t m_delayIndex = 0;
    double m_sampleRate = 48000;
    SynthVisualFrame m_meter;
    double m_previousEnergy = 0;
    std::vector<SynthNoteVisualEvent> m_recentNoteEvents;
    std::uint32_t m_drumSeed = 0xA341316CU;
    std::uint64_t m_noiseState = 0x4D595DF4D0F33173ULL;
    // Per block: the live pair, the pair of each studio track bus, then one voice's samples and LFO.
    std::vector<double> m_blockMix;
    bool m_acceptsInput = false;
    std::shared_ptr<const SynthPerformance> m_performance;
    // A finished performance waits here so that its memory is given back off the render thread.
    std::shared_ptr<const SynthPerformance> m_retiredPerformance;
    std::optional<Uuid> m_performanceID;
    std::optional<Uuid> m_completedPerformanceID;
    double m_performanceTime = 0;
    std::size_t m_performanceEventIndex = 0;
};

} // namespace quillfen
