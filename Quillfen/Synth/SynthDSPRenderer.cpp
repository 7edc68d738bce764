/*
 * Turns live messages, a timed performance and the studio's tracks into stereo float output.
 * Messages pass through `handle`, which finds their sound and controller key, and note-ons become
 * voices; `render` cuts each buffer into blocks at the frames with events, sums the voices into
 * buses, applies echo, gain, saturation and the studio mix, and leaves the meter's values. One
 * lock guards all this state: the entry points take it, while helpers such as `handle`, `noteOn`
 * and `release` count on it being held and must not call an entry point.
 */
#include "Quillfen/Synth/SynthDSPRenderer.h"

#include "Quillfen/SynthStudio/SynthSaturation.h"
#include "Quillfen/SynthStudio/SynthWideVectors.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace quillfen {

namespace {

// The meter's energy below which the output counts as silent.
constexpr double quietEnergy = 0.0001;

// While it lives, the thread treats numbers too small for the normal range (the tails of filters and
// echoes dying away) as zero, in and out: they would cost many times an ordinary operation. Gives
// the thread its previous mode back.
class FlushDenormals {
public:
#if defined(__SSE2__)
    FlushDenormals()
        : m_saved(_mm_getcsr())
    {
        constexpr unsigned int flushToZero = 0x8000;
        constexpr unsigned int denormalsAreZero = 0x0040;
        // Adding the two bits to the saved value keeps the thread's rounding mode and exception
        // masks.
        _mm_setcsr(m_saved | flushToZero | denormalsAreZero);
    }
    ~FlushDenormals()
    {
        _mm_setcsr(m_saved);
    }

private:
    unsigned int m_saved;
#endif
};

// The phase advance per sample, in cycles: note 69 without bend or cents at 48,000 Hz gives 440 /
// 48,000, about 0.00917, and note 81 twice that. `bend` counts in semitones.
double phaseStepFor(int note, double bend, double cents, double sampleRate)
{
    return 440.0 * std::pow(2.0, (note - 69 + bend + cents / 100.0) / 12.0) / sampleRate;
}

// Adds a block of one voice to a stereo pair, panned by p = sin(position + lfo x motion x 0.08) to
// s x sqrt((1 - p) / 2) on the left and s x sqrt((1 + p) / 2) on the right; deepOrbit and uprightBass
// stay centred.
void addPanned(const SynthVoice& voice, double motion, const double* samples, const double* lfo, std::size_t frames,
    double* left, double* right)
{
    if (voice.instrument == SynthInstrument::deepOrbit || voice.instrument == SynthInstrument::uprightBass) {
        // The same gain the pan formula gives at p = 0, about 0.707 a side.
        const double gain = std::sqrt(0.5);
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] += samples[i] * gain;
            right[i] += samples[i] * gain;
        }
        return;
    }
    // Note 60 sits in the middle and note 84 at 0.4; from note 99 up and note 21 down the position
    // stays at its limit.
    const double position = std::clamp((voice.note - 60) / 60.0, -0.65, 0.65);
    if (std::abs(motion) > 4) {
        for (std::size_t i = 0; i < frames; ++i) {
            const double p = synthSin(position + lfo[i] * motion * 0.08);
            // The maximum with zero keeps a sine that rounds slightly past 1 from putting a
            // negative number under the root.
            left[i] += samples[i] * std::sqrt(std::max((1 - p) / 2, 0.0));
            right[i] += samples[i] * std::sqrt(std::max((1 + p) / 2, 0.0));
        }
        return;
    }
    // With the angle a = position + swing, sqrt((1 - sin a) / 2) = sin(pi / 4 - a / 2) and
    // sqrt((1 + sin a) / 2) = cos(pi / 4 - a / 2) while |a| <= pi / 2, as it is for |motion| <= 4. The
    // half swing x = -lfo x motion x 0.04 stays within 0.16 (0.04 for |motion| <= 1), where short
    // series give its sine and cosine to 1e-14 (1e-15).
    const double centre = M_PI / 4 - position / 2;
    const double sinCentre = std::sin(centre);
    const double cosCentre = std::cos(centre);
    const double halfSwing = -motion * 0.04;
    // Uses the angle sums sin(c + x) and cos(c + x), so the loop needs no sine call or root per
    // sample. Both series take x squared; the sine's is multiplied by x afterwards.
    const auto add = [&](auto cosine, auto sine) {
        for (std::size_t i = 0; i < frames; ++i) {
            const double x = lfo[i] * halfSwing;
            const double cosX = cosine(x * x);
            const double sinX = x * sine(x * x);
            left[i] += samples[i] * (sinCentre * cosX + cosCentre * sinX);
            right[i] += samples[i] * (cosCentre * cosX - sinCentre * sinX);
        }
    };
    if (std::abs(motion) <= 1) {
        add([](double x2) { return 1 + x2 * (-1.0 / 2 + x2 * (1.0 / 24 + x2 * (-1.0 / 720))); },
            [](double x2) { return 1 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040))); });
    } else {
        add([](double x2) { return 1 + x2 * (-1.0 / 2 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320)))); },
            [](double x2) {
                return 1 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880))));
            });
    }
}

// The sum of |s| over a block, in four running sums.
double magnitudeSum(const double* samples, std::size_t frames)
{
    // Independent sums can be added side by side without changing the order of additions that the
    // code prescribes.
    std::array<double, 4> sums{};
    std::size_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        for (std::size_t lane = 0; lane < 4; ++lane)
            sums[lane] += std::abs(samples[i + lane]);
    }
    // The one to three samples left over: of 10 frames, eight go through the lanes and two end up
    // here.
    for (; i < frames; ++i)
        sums[0] += std::abs(samples[i]);
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

} // namespace

// The block buffer holds the channels in this order: live left and right, a left and right for
// each track, then the scratch samples and LFO of the voice being rendered. `renderVoices` and
// `renderBuffers` address them by these positions.
SynthDSPRenderer::SynthDSPRenderer()
    : m_delayLeft(delayLineLength, 0.0F)
    , m_delayRight(delayLineLength, 0.0F)
    , m_blockMix((2 + 2 * SynthTrackStudio::trackCount + 2) * blockStride, 0.0)
{
    // Reserved up front so that adding a voice or note event while rendering does not allocate;
    // `noteOn` makes room before it adds.
    m_voices.reserve(maximumVoices + 1);
    m_recentNoteEvents.reserve(33);
    m_meter.activeNotes.reserve(maximumVoices + 1);
    m_meter.noteEvents.reserve(33);
}

// Chooses the sound a message plays with and the key its controllers are stored under. Keys 0 to
// 15 are the live channels, and each track has 16 of its own: channel 3 on track 2 gives 3 + 16 x
// 3 = 51. Without an explicit track, a message goes to the selected one while the studio's MIDI is
// on.
SynthDSPRenderer::Route SynthDSPRenderer::route(std::uint8_t channel, std::optional<int> trackID) const
{
    if (!trackID && m_studio.midiEnabled)
        trackID = m_studio.selected;
    if (trackID) {
        // The range check happens here, by `at`; voices store the track that passed it, and later
        // lookups index without a check.
        const auto& track = *m_studio.tracks.at(static_cast<std::size_t>(*trackID));
        return {&track.sound, trackID, static_cast<std::uint8_t>(channel + 16 * (*trackID + 1))};
    }
    return {&m_parameters, std::nullopt, channel};
}

// Must give the same key as `route`. It uses the track stored in the voice, so selecting another
// track leaves a sounding voice with its own pedal, bend and modulation.
std::uint8_t SynthDSPRenderer::keyOf(const SynthVoice& voice) const
{
    return voice.trackID ? static_cast<std::uint8_t>(voice.channel + 16 * (*voice.trackID + 1)) : voice.channel;
}

// Looked up again for every block rather than copied into the voice, so a changed brightness or
// motion reaches notes already sounding.
const SynthParameters& SynthDSPRenderer::soundOf(const SynthVoice& voice) const
{
    return voice.trackID ? m_studio.tracks[static_cast<std::size_t>(*voice.trackID)]->sound : m_parameters;
}

double SynthDSPRenderer::centsOf(const SynthVoice& voice) const
{
    return soundOf(voice).tuningCents;
}

void SynthDSPRenderer::release(SynthVoice& voice) const
{
    // A voice already releasing keeps its rate; working it out again from the lower level would
    // stretch the tail. Drum voices take no release.
    if (voice.stage == SynthEnvelopeStage::release || voice.stage == SynthEnvelopeStage::finished || voice.drum)
        return;
    voice.stage = SynthEnvelopeStage::release;
    // The current level divided by the release time in samples: a level of 0.5 with a release of
    // 0.25 s at 48,000 Hz gives 0.5 / 12,000, about 0.00004. The floor keeps the rate above zero
    // for a voice released at level 0.
    voice.releaseRate
        = std::max(voice.envelope / (synthInstrumentShape(voice.instrument).release * m_sampleRate), 0.000001);
}

// Applies one message, whether live, from the performance or from a track. `scoreVoiceID` marks a
// performance note and `note` a studio one; both change how `noteOn` treats the voice.
void SynthDSPRenderer::handle(const SynthMIDIMessage& message, std::optional<std::uint64_t> scoreVoiceID,
    std::optional<int> trackID, const SynthTrackNote* note, bool record)
{
    const Route routed = route(message.channel, trackID);
    std::uint32_t seed = 0;
    if (message.kind == SynthMIDIMessage::Kind::noteOn) {
        // Unsigned arithmetic, so the product wraps as intended. The value handed to the recording
        // is the one `noteOn` gives a live drum voice.
        m_drumSeed = m_drumSeed * 1664525U + 1013904223U;
        seed = note ? note->seed : m_drumSeed;
    }
    // Studio playback passes `record` as false, so what it replays is not recorded a second time.
    if (record && m_studio.midiEnabled && !scoreVoiceID)
        m_studio.recordLive(message, seed);
    const std::uint8_t key = routed.key;
    switch (message.kind) {
    case SynthMIDIMessage::Kind::noteOn:
        noteOn(message, scoreVoiceID, routed, note);
        break;
    case SynthMIDIMessage::Kind::noteOff:
        for (auto& voice : m_voices) {
            // The track is not compared, so a key let go after another track was selected still
            // ends its note. Performance and studio voices are left out: the former end by score
            // id, the latter by their gate.
            if (voice.note == message.data1 && voice.channel == message.channel && !voice.scoreVoiceID
                && !voice.isStudioPlayback) {
                // With the pedal down the voice sounds on and is only marked; lifting the pedal
                // releases it.
                if (m_sustain.test(keyOf(voice)))
                    voice.isSustained = true;
                else
                    release(voice);
            }
        }
        break;
    case SynthMIDIMessage::Kind::controlChange:
        if (message.data1 == 1) {
            m_modulation[key] = message.data2 / 127.0;
        } else if (message.data1 == 64) {
            if (message.data2 >= 64) {
                m_sustain.set(key);
            } else {
                m_sustain.reset(key);
                // Only voices whose note has already ended are marked, so keys still held sound on
                // when the pedal comes up.
                for (auto& voice : m_voices) {
                    if (keyOf(voice) == key && voice.isSustained) {
                        voice.isSustained = false;
                        release(voice);
                    }
                }
            }
        } else if (message.data1 == 123) {
            // All notes off releases even the voices the pedal holds.
            for (auto& voice : m_voices) {
                if (keyOf(voice) == key)
                    release(voice);
            }
        }
        break;
    case SynthMIDIMessage::Kind::pitchBend:
        // Full bend is two semitones: -8192 gives -2 and 4096 gives 1. Sounding voices follow at
        // the start of the next buffer.
        m_pitchBend[key] = message.value / 8192.0 * 2.0;
        break;
    case SynthMIDIMessage::Kind::channelPressure:
        m_pressure[key] = message.value / 127.0;
        break;
    }
}

void SynthDSPRenderer::noteOn(const SynthMIDIMessage& message, std::optional<std::uint64_t> scoreVoiceID,
    const Route& routed, const SynthTrackNote* note)
{
    // The counter serves both as the id of the note event and as the voice's age, where a lower
    // number is older.
    m_ageCounter += 1;
    // Drops the oldest event first, so the list stays at 32 and within its reserved storage.
    if (m_recentNoteEvents.size() >= 32)
        m_recentNoteEvents.erase(m_recentNoteEvents.begin());
    m_recentNoteEvents.push_back({m_ageCounter, message.data1, message.data2 / 127.0});

    // A live note struck again releases its earlier voice on the same channel and track.
    // Performance and studio notes may overlap themselves, since each ends on its own.
    if (!scoreVoiceID && !note) {
        for (auto& voice : m_voices) {
            if (voice.note == message.data1 && voice.channel == message.channel && voice.trackID == routed.track
                && !voice.scoreVoiceID && !voice.isStudioPlayback)
                release(voice);
        }
    }
    if (m_voices.size() >= maximumVoices) {
        std::size_t victim = 0;
        for (std::size_t i = 1; i < m_voices.size(); ++i) {
            const auto& candidate = m_voices[i];
            const auto& chosen = m_voices[victim];
            const bool candidateReleasing = candidate.stage == SynthEnvelopeStage::release;
            const bool chosenReleasing = chosen.stage == SynthEnvelopeStage::release;
            // The voice to give up is a releasing one before a held one, then the one with the
            // lower envelope, then the older. A releasing voice at 0.9 therefore goes before a
            // held one at 0.1.
            if (candidateReleasing != chosenReleasing) {
                if (candidateReleasing)
                    victim = i;
            } else if (candidate.envelope < chosen.envelope) {
                victim = i;
            } else if (candidate.envelope == chosen.envelope && candidate.age < chosen.age) {
                victim = i;
            }
        }
        m_voices.erase(m_voices.begin() + static_cast<std::ptrdiff_t>(victim));
    }
    const bool isDrum
        = routed.track && m_studio.tracks[static_cast<std::size_t>(*routed.track)]->instrumentID == drumKitIdentifier;
    SynthInstrument instrument = routed.sound->instrument;
    // The performance may name an instrument for a single note; notes it does not list keep the
    // routed sound's.
    if (scoreVoiceID && m_performance) {
        const auto it = m_performance->instruments.find(*scoreVoiceID);
        if (it != m_performance->instruments.end())
            instrument = it->second;
    }
    SynthVoice voice;
    voice.note = message.data1;
    voice.channel = message.channel;
    voice.velocity = message.data2 / 127.0;
    voice.age = m_ageCounter;
    voice.instrument = instrument;
    voice.scoreVoiceID = scoreVoiceID;
    if (!isDrum && m_imprint) {
        voice.imprintHarmonics = m_imprint->harmonics(voice.note, m_imprintFormant);
        voice.hasImprint = true;
    }
    voice.trackID = routed.track;
    voice.isStudioPlayback = note != nullptr;
    // -1 means no gate: live and performance notes last until an event ends them.
    voice.gateFrames = note ? gateFrames(*note) : -1;
    if (isDrum) {
        const std::uint32_t seed = note ? note->seed : m_drumSeed;
        voice.drum.emplace(
            message.data1, seed, m_studio.tracks[static_cast<std::size_t>(*routed.track)]->drumVariation);
    }
    if (routed.track)
        voice.micTexture = micTexture(*routed.track);
    // The renderer sets the steps of all voices only at the start of a buffer, so a voice born in
    // the middle of one needs its own here.
    voice.phaseStep = phaseStepFor(voice.note, m_pitchBend[routed.key], routed.sound->tuningCents, m_sampleRate);
    m_voices.push_back(std::move(voice));
}

// Turns a length in beats into frames: one beat at 120 bpm and 48,000 Hz is 48,000 x 60 / 120 =
// 24,000. The minimum of 1 lets even the shortest note sound for a frame before its release.
int SynthDSPRenderer::gateFrames(const SynthTrackNote& note) const
{
    return std::max(static_cast<int>(m_sampleRate * note.duration * 60.0 / m_studio.bpm), 1);
}

// Null unless the track plays the microphone sample. The voice shares ownership, so its texture
// stays alive when the track changes to another.
std::shared_ptr<const SynthMicTexture> SynthDSPRenderer::micTexture(int track) const
{
    const auto& t = *m_studio.tracks.at(static_cast<std::size_t>(track));
    return t.instrumentID == micSampleIdentifier ? t.micTexture : nullptr;
}

void SynthDSPRenderer::applyController(int track, std::uint8_t channel, std::uint8_t controller, int value)
{
    SynthMIDIMessage message;
    // Tracks store pitch bend and pressure beside the controllers, under the numbers 128 and 129,
    // just above the MIDI range. Other values are clamped before the cast, since 300 would
    // otherwise wrap to 44.
    if (controller == 128)
        message = SynthMIDIMessage::pitchBend(channel, value);
    else if (controller == 129)
        message = SynthMIDIMessage::channelPressure(channel, static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
    else
        message = SynthMIDIMessage::controlChange(
            channel, controller, static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
    handle(message, std::nullopt, track, nullptr, false);
}

void SynthDSPRenderer::setParameters(const SynthParameters& parameters)
{
    std::lock_guard guard(m_lock);
    m_parameters = parameters;
    // While the studio's MIDI is on, live notes play the selected track's sound, so that track has
    // to take the new parameters too.
    if (m_studio.midiEnabled) {
        auto& track = m_studio.selectedTrack();
        track.sound = parameters;
        // Drum and microphone tracks keep their identifier, because `noteOn` and `micTexture`
        // recognise them by it.
        if (track.instrumentID != drumKitIdentifier && track.instrumentID != micSampleIdentifier)
            track.instrumentID = std::string(rawValue(parameters.instrument));
        track.updateSpaceEcho();
    }
}

SynthParameters SynthDSPRenderer::parameters() const
{
    std::lock_guard guard(m_lock);
    return m_parameters;
}

// Switching off cuts everything at once instead of releasing it, and clears the echo so that no
// old sound returns later. Parameters and imprint stay.
void SynthDSPRenderer::setAcceptsInput(bool accepts)
{
    std::lock_guard guard(m_lock);
    m_acceptsInput = accepts;
    if (accepts)
        return;
    m_studio.stop();
    retirePerformance();
    m_performanceID.reset();
    m_voices.clear();
    m_sustain.reset();
    m_recentNoteEvents.clear();
    m_pitchBend.fill(0);
    m_modulation.fill(0);
    m_pressure.fill(0);
    std::fill(m_delayLeft.begin(), m_delayLeft.end(), 0.0F);
    std::fill(m_delayRight.begin(), m_delayRight.end(), 0.0F);
    // From zero the gain glides up again when sound returns.
    m_smoothedGain = 0;
    m_delayIndex = 0;
    m_delayToneLeft = 0;
    m_delayToneRight = 0;
    m_previousEnergy = 0;
    m_meter.energy = m_meter.bass = m_meter.mid = m_meter.high = m_meter.transient = 0;
    m_meter.activeNotes.clear();
    m_meter.noteEvents.clear();
}

bool SynthDSPRenderer::imprintEnabled() const
{
    std::lock_guard guard(m_lock);
    return m_imprint.has_value();
}

bool SynthDSPRenderer::acceptsInput() const
{
    std::lock_guard guard(m_lock);
    return m_acceptsInput;
}

// Takes effect on sounding voices as well: their harmonics are worked out again from the new
// imprint, each for its own note. Drum voices have none, as in `noteOn`.
void SynthDSPRenderer::setImprint(std::optional<SynthImprint> imprint, double mix, double formant)
{
    std::lock_guard guard(m_lock);
    m_imprint = std::move(imprint);
    m_imprintMix = std::clamp(mix, 0.0, 1.0);
    m_imprintFormant = std::clamp(formant, -24.0, 24.0);
    for (auto& voice : m_voices) {
        if (m_imprint && !voice.drum) {
            voice.imprintHarmonics = m_imprint->harmonics(voice.note, m_imprintFormant);
            voice.hasImprint = true;
        } else {
            voice.hasImprint = false;
        }
    }
}

// Frees both the running and the finished performance on the caller's thread. It leaves the
// performance id for the caller to reset.
void SynthDSPRenderer::retirePerformance()
{
    m_retiredPerformance.reset();
    m_performance.reset();
}

bool SynthDSPRenderer::startPerformance(std::shared_ptr<const SynthPerformance> performance, const Uuid& id)
{
    std::lock_guard guard(m_lock);
    // The renderer only sets a finished performance aside; it is let go here, outside the render
    // call, even when the new one is refused.
    m_retiredPerformance.reset();
    // One performance at a time: a second start fails until the first has completed or been
    // stopped.
    if (!m_acceptsInput || m_performanceID || !performance)
        return false;
    m_voices.clear();
    m_sustain.reset();
    m_performance = std::move(performance);
    m_performanceID = id;
    m_completedPerformanceID.reset();
    m_performanceTime = 0;
    m_performanceEventIndex = 0;
    return true;
}

// Running and completed exclude each other for one run. Both are false for an id that was stopped
// before its end or replaced by a later start.
SynthDSPRenderer::PerformanceState SynthDSPRenderer::performanceState(const Uuid& id) const
{
    std::lock_guard guard(m_lock);
    return {m_performanceID == id, m_completedPerformanceID == id};
}

void SynthDSPRenderer::stopPerformance(const Uuid& id)
{
    std::lock_guard guard(m_lock);
    m_retiredPerformance.reset();
    // A late stop for an earlier performance must not cut off the one that runs now.
    if (m_performanceID != id)
        return;
    m_performanceID.reset();
    m_performance.reset();
    m_sustain.reset();
    for (auto& voice : m_voices)
        release(voice);
}

// Notes fade out through their release and the echo rings on, unlike the hard cut of switching
// input off. The studio's playback is not stopped here.
void SynthDSPRenderer::stopAllNotes()
{
    std::lock_guard guard(m_lock);
    retirePerformance();
    m_performanceID.reset();
    for (auto& voice : m_voices)
        release(voice);
    m_sustain.reset();
}

void SynthDSPRenderer::releaseTrackVoices()
{
    std::lock_guard guard(m_lock);
    for (auto& voice : m_voices) {
        if (voice.trackID)
            release(voice);
    }
    m_sustain.reset();
}

void SynthDSPRenderer::releaseIdleEffectMemory()
{
    std::lock_guard guard(m_lock);
    m_retiredPerformance.reset();
    // Nothing below may run while sound is left: the voices can be gone with the echo still
    // ringing, which shows in the meter's energy.
    if (m_studio.playing || !m_voices.empty() || m_meter.energy >= quietEnergy)
        return;
    // Effects of the tracks not in front give back their buffers while silent; playback, arming and
    // selecting a track prepare them again. The recent note events are forgotten, so that the next meter
    // shows none; the voice and note-event storage stays reserved, so that the render thread never has
    // to allocate for a note-on.
    m_voices.clear();
    m_recentNoteEvents.clear();
    for (int i = 0; i < SynthTrackStudio::trackCount; ++i) {
        // The selected track keeps its effects, since live notes go to it.
        if (i == m_studio.selected)
            continue;
        auto& track = m_studio.track(i);
        for (auto& pedal : track.pedals) {
            if (!pedal->isRinging())
                pedal->releaseIdleMemory();
        }
        if (track.spaceEffect && !track.spaceEffect->isRinging())
            track.spaceEffect.reset();
    }
}

bool SynthDSPRenderer::isQuiet() const
{
    std::lock_guard guard(m_lock);
    // The energy is that of the last rendered buffer, so a dying echo counts as sound even when no
    // voice is left.
    return m_voices.empty() && !m_performance && !m_studio.playing && !m_studio.anyTrackTakingOrHolding()
        && !m_microphone && m_meter.energy < quietEnergy;
}

void SynthDSPRenderer::setMicrophoneMonitoring(bool monitoring, double gain)
{
    std::lock_guard guard(m_lock);
    if (!m_microphone)
        return;
    // Only a real change of state skips to the newest input, so monitoring does not begin with old
    // samples; a change of gain alone leaves the reading position untouched.
    if (m_microphone->monitoring != monitoring) {
        m_microphone->monitoring = monitoring;
        m_microphone->available = 0;
        m_microphone->outputFraction = 0;
        m_microphone->readCursor = m_microphone->writeCursor;
    }
    m_microphone->gain = gain;
}

SynthVisualFrame SynthDSPRenderer::meter() const
{
    std::lock_guard guard(m_lock);
    return m_meter;
}

std::optional<std::vector<SynthTrackNote>> SynthDSPRenderer::copyNotes(
    int track, const std::shared_ptr<SynthNoteStorage>& storage, std::int64_t from, std::int64_t to) const
{
    std::lock_guard guard(m_lock);
    // The caller's storage must still be the track's own; if the track has since been given
    // another, nothing is copied.
    if (track < 0 || track >= SynthTrackStudio::trackCount || !storage || m_studio.track(track).notes != storage)
        return std::nullopt;
    return storage->notesAt(from, to);
}

void SynthDSPRenderer::playDueEvents()
{
    const auto& events = m_performance->events;
    // Half a sample of tolerance puts an event on its nearest frame: at 48,000 Hz that is about
    // 0.0000104 s, so an event at 0.00001 s plays in frame 0.
    while (m_performanceEventIndex < events.size()
        && events[m_performanceEventIndex].seconds <= m_performanceTime + 0.5 / m_sampleRate) {
        const auto& event = events[m_performanceEventIndex];
        // Advanced before the event is handled, so each event plays once.
        ++m_performanceEventIndex;
        if (const auto* on = std::get_if<SynthPerformance::On>(&event.action)) {
            handle(SynthMIDIMessage::noteOn(on->channel,
                       static_cast<std::uint8_t>(std::clamp<std::int64_t>(on->pitch, 0, 255)), on->velocity),
                on->note, std::nullopt, nullptr, true);
        } else if (const auto* off = std::get_if<SynthPerformance::Off>(&event.action)) {
            // Found by score id instead of pitch, so two overlapping notes of the same pitch end
            // separately.
            for (auto& voice : m_voices) {
                if (voice.scoreVoiceID == off->note) {
                    if (m_sustain.test(keyOf(voice)))
                        voice.isSustained = true;
                    else
                        release(voice);
                }
            }
        } else if (const auto* pedal = std::get_if<SynthPerformance::Pedal>(&event.action)) {
            handle(SynthMIDIMessage::controlChange(pedal->channel, 64, pedal->value), std::nullopt, std::nullopt,
                nullptr, true);
        }
        // `events` refers into the performance and must not be read once that is gone.
        if (!m_performance)
            return;
    }
}

void SynthDSPRenderer::advancePerformanceClock()
{
    m_performanceTime += 1 / m_sampleRate;
    // Five seconds are left after the end for the tails: a performance of 10 s completes at 15 s.
    if (m_performance && m_performanceTime >= m_performance->duration + 5) {
        m_completedPerformanceID = m_performanceID;
        m_performanceID.reset();
        // Moved aside, not dropped, because giving up the last reference would free its memory in
        // the render thread.
        m_retiredPerformance = std::move(m_performance);
    }
}

// Runs on the first frame of each block and steps the performance clock by one frame. The block's
// other frames step it in `passQuietFrame`, so each frame counts once.
void SynthDSPRenderer::playFrameEvents()
{
    if (m_performance) {
        playDueEvents();
        advancePerformanceClock();
    }
    m_studio.dispatchEvents(
        [this](int track, const SynthTrackNote& note) {
            // Passing the note itself marks the voice as studio playback and gives it its gate and
            // seed.
            handle(
                SynthMIDIMessage::noteOn(note.channel, note.pitch, note.velocity), std::nullopt, track, &note, false);
        },
        [this](int track, std::uint8_t channel, std::uint8_t controller, int value) {
            applyController(track, channel, controller, value);
        });
}

// Tells whether the next frame can join the block. True means the clock has already moved past it;
// false leaves the clock alone, so that `playFrameEvents` plays the event on that very frame. The
// test must stay the same as in `playDueEvents`, or events would slip to a later block.
bool SynthDSPRenderer::passQuietFrame()
{
    if (!m_performance)
        return true;
    const auto& events = m_performance->events;
    if (m_performanceEventIndex < events.size()
        && events[m_performanceEventIndex].seconds <= m_performanceTime + 0.5 / m_sampleRate)
        return false;
    advancePerformanceClock();
    return true;
}

void SynthDSPRenderer::renderVoices(std::size_t frames, bool studioActive, Bands& bands)
{
    // Without the studio only the live pair is cleared and filled.
    const std::size_t pairs = studioActive ? 1 + SynthTrackStudio::trackCount : 1;
    // The block's frames of each sum (nothing reads past them).
    for (std::size_t channel = 0; channel < 2 * pairs; ++channel)
        std::fill_n(blockMix(channel), frames, 0.0);
    // The voices share one noise generator, one draw each a sample in voice order: each voice that
    // draws takes every `drawing`-th value, from its place in that order on.
    const auto drawing = static_cast<std::size_t>(std::count_if(
        m_voices.begin(), m_voices.end(), [](const SynthVoice& voice) { return synthVoiceDrawsNoise(voice); }));
    // With three drawing voices, the first takes values 0, 3, 6 and so on, and the second 1, 4, 7.
    // The noise is thus the same as if the voices drew in turn, sample by sample.
    const SynthNoiseStream stride = SynthNoiseStream::strided(0, drawing);
    std::uint64_t draw = m_noiseState;
    double* samples = blockMix(2 + 2 * SynthTrackStudio::trackCount);
    double* lfo = blockMix(3 + 2 * SynthTrackStudio::trackCount);
    for (auto& voice : m_voices) {
        SynthNoiseStream noise = stride;
        if (synthVoiceDrawsNoise(voice)) {
            draw = draw * SynthNoiseStream::generatorMultiplier + SynthNoiseStream::generatorIncrement;
            noise.next = draw;
        }
        const SynthParameters& sound = soundOf(voice);
        const std::uint8_t key = keyOf(voice);
        const SynthVoiceContext context{m_sampleRate, sound.brightness, sound.texture, sound.motion, m_modulation[key],
            m_pressure[key], m_imprintMix, nullptr};
        // A gate that closes inside the block: the frames before it, the release, then the rest.
        std::size_t done = 0;
        // A gate of 100 in a block of 256 renders 100 frames, releases, then renders 156. A gate
        // equal to the block's length drops to 0 and closes at the start of the next.
        if (voice.gateFrames >= 0 && static_cast<std::size_t>(voice.gateFrames) < frames) {
            done = static_cast<std::size_t>(voice.gateFrames);
            renderVoice(voice, context, noise, samples, lfo, done);
            if (m_sustain.test(key))
                voice.isSustained = true;
            else
                release(voice);
            voice.gateFrames = -1;
        } else if (voice.gateFrames > 0) {
            voice.gateFrames -= static_cast<int>(frames);
        }
        renderVoice(voice, context, noise, samples + done, lfo + done, frames - done);

        // Measured before the skip below, so the bands also count track voices that are not mixed.
        // Notes up to 51 are bass, 52 to 75 mid, the rest high.
        const double magnitude = magnitudeSum(samples, frames);
        if (voice.note <= 51)
            bands.bass += magnitude;
        else if (voice.note <= 75)
            bands.mid += magnitude;
        else
            bands.high += magnitude;
        // Track buses are heard only through the studio path.
        if (voice.trackID && !studioActive)
            continue;
        // Pair 0 is the live mix, so track 0 writes to channels 2 and 3.
        const std::size_t pair = voice.trackID ? 1 + static_cast<std::size_t>(*voice.trackID) : 0;
        addPanned(voice, sound.motion, samples, lfo, frames, blockMix(2 * pair), blockMix(2 * pair + 1));
    }
    // Moves the shared generator past all values this block used, frames x drawing in total, so
    // the next block goes on where this one ended.
    for (std::size_t i = 0; i < frames && drawing > 0; ++i)
        m_noiseState = m_noiseState * stride.multiplier + stride.increment;
}

int SynthDSPRenderer::render(std::uint32_t frameCount, float* const* buffers, int bufferCount, double sampleRate)
{
    std::lock_guard guard(m_lock);
    const FlushDenormals flush;
    // Set before the voices are touched, since envelopes, gates and the performance clock all
    // count in frames of this rate.
    m_sampleRate = sampleRate;
    if (bufferCount < 1 || buffers == nullptr || buffers[0] == nullptr)
        return 0;
    float* left = buffers[0];
    // With a single buffer only the left side is written; the right is still computed and counts
    // in the meter.
    float* right = bufferCount > 1 ? buffers[1] : nullptr;
    if (synthWideVectors())
        renderBuffersWide(frameCount, left, right);
    else
        renderBuffers<false>(frameCount, left, right);
    return 0;
}

template <bool Wide> void SynthDSPRenderer::renderBuffers(std::uint32_t frameCount, float* left, float* right)
{
    const double sampleRate = m_sampleRate;
    const bool studioActive = m_studio.isEngaged();

    // Done once a buffer, so changes of bend, tuning and sample rate reach the sounding voices
    // here.
    for (auto& voice : m_voices)
        voice.phaseStep = phaseStepFor(voice.note, m_pitchBend[keyOf(voice)], centsOf(voice), m_sampleRate);

    const double space = m_parameters.space;
    const std::size_t lineLength = m_delayLeft.size();
    // At 48,000 Hz the echo is about 8,160 frames for space 0 and 25,440 for space 1. The upper
    // limit keeps the read position inside the line.
    const auto delayLength = static_cast<std::size_t>(std::max(
        std::min(static_cast<long>(lineLength) - 1, static_cast<long>(sampleRate * (space * 0.36 + 0.17))), 2400L));
    // For space from 0 to 1 this runs from 0.18 to 0.65; below 1, each repeat is weaker than the
    // last.
    const double feedback = space * 0.47 + 0.18;
    const double wet = space * 0.28;
    const double targetGain = m_parameters.masterGain * 0.19;
    // A glide with a time constant of 12 ms, 576 frames at 48,000 Hz, so that a new volume does
    // not click.
    const double gainCoefficient = 1 - std::exp(-1 / (0.012 * sampleRate));
    // A one-pole low-pass at 3,200 Hz; at 48,000 Hz the coefficient is about 0.34.
    const double toneCoefficient = 1 - std::exp(-2 * M_PI * 3200 / sampleRate);

    double energySum = 0;
    Bands bands;
    std::uint32_t frame = 0;
    while (frame < frameCount) {
        // The events of this frame, then the frames that follow without an event form one block.
        playFrameEvents();
        const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(frameCount - frame, blockFrames));
        const std::uint32_t idle = m_studio.idleFrames(limit - 1);
        std::uint32_t length = 1;
        // `passQuietFrame` comes last because it moves the clock: it may run only for a frame the
        // other limits already allow. An event 100 frames ahead ends the block at 100 frames and
        // opens the next one.
        while (length < limit && length <= idle && passQuietFrame())
            ++length;
        renderVoices(length, studioActive, bands);

        // The live voices' sum becomes, in place, the live output: the space delay and the gain frame
        // by frame, then the saturation.
        // (The state in locals: stores to the sample arrays cannot touch them.)
        double* liveL = blockMix(0);
        double* liveR = blockMix(1);
        float* delayLeft = m_delayLeft.data();
        float* delayRight = m_delayRight.data();
        double toneLeft = m_delayToneLeft;
        double toneRight = m_delayToneRight;
        double smoothedGain = m_smoothedGain;
        std::size_t delayIndex = m_delayIndex;
        for (std::uint32_t i = 0; i < length; ++i) {
            const double L = liveL[i];
            const double R = liveR[i];
            // Steps back with wrap-around: in a line of 30,000 slots, index 100 with a delay of
            // 8,000 reads slot 22,100.
            const std::size_t readIndex
                = delayIndex >= delayLength ? delayIndex - delayLength : delayIndex + lineLength - delayLength;
            const double dL = delayLeft[readIndex];
            const double dR = delayRight[readIndex];
            toneLeft += (dL - toneLeft) * toneCoefficient;
            toneRight += (dR - toneRight) * toneCoefficient;
            // Each side feeds the other, so repeats change sides. The feedback takes the filtered
            // signal and grows duller with each repeat, while the output takes the unfiltered one.
            delayLeft[delayIndex] = static_cast<float>(L + feedback * toneRight);
            delayRight[delayIndex] = static_cast<float>(R + feedback * toneLeft);
            delayIndex = delayIndex + 1 == lineLength ? 0 : delayIndex + 1;
            smoothedGain += gainCoefficient * (targetGain - smoothedGain);
            liveL[i] = (L + wet * dL) * smoothedGain;
            liveR[i] = (R + wet * dR) * smoothedGain;
        }
        synthSaturateBlock<synthVectorLanes(Wide)>(liveL, liveL, length);
        synthSaturateBlock<synthVectorLanes(Wide)>(liveR, liveR, length);
        m_delayToneLeft = toneLeft;
        m_delayToneRight = toneRight;
        m_smoothedGain = smoothedGain;
        m_delayIndex = delayIndex;
        // The microphone monitor feeds its track's bus (heard only through the studio).
        if (m_microphone && m_microphone->monitoring) {
            const auto track = static_cast<std::size_t>(m_microphone->track);
            double* micL = blockMix(2 + 2 * track);
            double* micR = blockMix(3 + 2 * track);
            for (std::uint32_t i = 0; i < length; ++i) {
                const double m = m_microphone->nextMonitorSample();
                micL[i] += m;
                micR[i] += m;
            }
        }
        if (studioActive) {
            std::array<const double*, SynthTrackStudio::trackCount> busL{};
            std::array<const double*, SynthTrackStudio::trackCount> busR{};
            // Each track gets the gain scale and saturation of the live path before the studio
            // mixes them, here without a glide.
            for (std::size_t t = 0; t < busL.size(); ++t) {
                const double trackGain = m_studio.tracks[t]->sound.masterGain * 0.19;
                double* l = blockMix(2 + 2 * t);
                double* r = blockMix(3 + 2 * t);
                for (std::uint32_t i = 0; i < length; ++i) {
                    l[i] *= trackGain;
                    r[i] *= trackGain;
                }
                synthSaturateBlock<synthVectorLanes(Wide)>(l, l, length);
                synthSaturateBlock<synthVectorLanes(Wide)>(r, r, length);
                busL[t] = l;
                busR[t] = r;
            }
            // The live pair is both input and output, so the final mix ends up where the loop
            // below reads it.
            m_studio.mixBlock(liveL, liveR, busL, busR, length, liveL, liveR);
        }
        for (std::uint32_t i = 0; i < length; ++i) {
            const double outL = std::clamp(liveL[i], -1.0, 1.0);
            const double outR = std::clamp(liveR[i], -1.0, 1.0);
            left[frame + i] = static_cast<float>(outL);
            if (right)
                right[frame + i] = static_cast<float>(outR);
            energySum += (outL * outL + outR * outR) / 2;
        }
        frame += length;
    }

    // Finished voices go after the whole buffer; until then they still count towards the voice
    // limit in `noteOn`.
    std::erase_if(m_voices, [](const SynthVoice& voice) { return voice.stage == SynthEnvelopeStage::finished; });

    const double frames = frameCount == 0 ? 1.0 : static_cast<double>(frameCount);
    // The root mean square scaled for display: 0.1 shows as 0.42. An empty buffer divides by 1
    // instead of 0.
    const double energy = std::min(std::sqrt(energySum / frames) * 4.2, 1.0);
    // The rise above 82 percent of the previous buffer's energy: from 0.2 to 0.5 gives 0.336,
    // which the factor 4 below takes to the limit of 1. A steady 0.5 still shows 0.36.
    const double transient = std::max(energy - 0.82 * m_previousEnergy, 0.0);
    m_previousEnergy = energy;
    const double n = std::max(frameCount * 0.8, 1.0);
    m_meter.energy = energy;
    m_meter.bass = std::min(bands.bass / n, 1.0);
    m_meter.mid = std::min(bands.mid / n, 1.0);
    m_meter.high = std::min(bands.high / n, 1.0);
    m_meter.transient = std::min(transient * 4, 1.0);
    m_meter.activeNotes.clear();
    for (const auto& voice : m_voices) {
        // Notes held by the pedal count as active, and a note sounding in two voices is listed
        // twice.
        if (voice.stage != SynthEnvelopeStage::release)
            m_meter.activeNotes.push_back(voice.note);
    }
    std::sort(m_meter.activeNotes.begin(), m_meter.activeNotes.end());
    m_meter.noteEvents.assign(m_recentNoteEvents.begin(), m_recentNoteEvents.end());
}

// `render` calls this only when `synthWideVectors()` allows it; the template argument selects the
// lane count of the saturation.
SYNTH_WIDE_BUILD void SynthDSPRenderer::renderBuffersWide(std::uint32_t frameCount, float* left, float* right)
{
    renderBuffers<true>(frameCount, left, right);
}

} // namespace quillfen
