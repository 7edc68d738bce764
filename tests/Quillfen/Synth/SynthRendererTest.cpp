/*
 * Drives the synth renderer with MIDI messages, scores and studio tracks, then inspects its
 * voices, meter and samples. Messages are handled under the renderer's lock and take effect on
 * voices at once or in the next rendered buffer, so many tests alternate sending and rendering.
 * Time passes only through rendered frames, at 48,000 a second, which makes durations and echo
 * positions exact frame counts. The later tests compare whole renderings across buffer sizes and
 * check how the processor's floating-point mode is treated.
 */
#include "Quillfen/Synth/SynthDSPRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace quillfen::synth_renderer_test {

// A renderer that accepts input, with a helper to render frames.
struct Renderer {
    SynthDSPRenderer renderer;
    std::vector<float> left = std::vector<float>(48000);
    std::vector<float> right = std::vector<float>(48000);

    // A renderer that does not accept input stays silent and refuses performances, so this comes
    // before anything else.
    Renderer() { renderer.setAcceptsInput(true); }
    void render(std::uint32_t frames)
    {
        // At least one element keeps data() usable for a render of zero frames. Each call writes
        // from index 0, so after several calls the vectors hold the latest buffer and not the
        // whole history.
        left.resize(std::max<std::size_t>(frames, 1));
        right.resize(std::max<std::size_t>(frames, 1));
        float* buffers[] = {left.data(), right.data()};
        renderer.render(frames, buffers, 2, 48000);
    }
    // A message without a voice id acts as a played key; with an id it is a score note, which does
    // not retrigger a held one of the same pitch.
    void send(const SynthMIDIMessage& message, std::optional<std::uint64_t> voice = std::nullopt)
    {
        std::lock_guard guard(renderer.lock());
        renderer.handle(message, voice);
    }
    // Returns the list by reference, so a check sees the voices as the latest message or render
    // left them.
    const std::vector<SynthVoice>& voices() { return renderer.voicesLocked(); }
};

TEST(SynthRendererTest, VoiceCapRemovesOneVictimFirst)
{
    // Releasing voices go first, the quietest of them; among equals the oldest.
    Renderer r;
    // Spreading the notes over 16 channels puts note 5 on channel 5 and note 127 on channel 15.
    // The extra note 127 on channel 0 therefore matches no held key and has to go through the cap.
    for (int i = 0; i < 128; ++i)
        r.send(SynthMIDIMessage::noteOn(static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i), 100));
    // Lets the envelopes rise together from their start; with the same velocity and age in frames
    // they stay equal, so age decides between the two releasing voices.
    r.render(64);
    ASSERT_EQ(r.voices().size(), 128U);
    r.send(SynthMIDIMessage::noteOff(5, 5, 0));
    r.send(SynthMIDIMessage::noteOff(6, 6, 0));
    r.send(SynthMIDIMessage::noteOn(0, 127, 100));
    EXPECT_EQ(r.voices().size(), 128U);
    int released = 0;
    bool fiveLeft = false;
    for (const auto& voice : r.voices()) {
        released += voice.stage == SynthEnvelopeStage::release;
        fiveLeft = fiveLeft || voice.note == 5;
    }
    // One of the two releasing voices is left, so the cap removed exactly one and spared the held
    // notes.
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(fiveLeft) << "equal envelopes: the older releasing voice goes";

    // Without releasing voices the quietest goes, and on equal envelopes the oldest.
    Renderer q;
    for (int i = 0; i < 128; ++i)
        q.send(SynthMIDIMessage::noteOn(0, static_cast<std::uint8_t>(i), 100));
    // Channel 1 keeps this from retriggering the held note 0 of channel 0. The list is in order of
    // arrival, so after the removal its front is note 1.
    q.send(SynthMIDIMessage::noteOn(1, 0, 100));
    ASSERT_EQ(q.voices().size(), 128U);
    EXPECT_EQ(q.voices().front().note, 1) << "note 0, the oldest of equal envelopes, was removed";
}

TEST(SynthRendererTest, NoteOnRetriggersHeldNoteButScoreNotesNever)
{
    Renderer r;
    r.send(SynthMIDIMessage::noteOn(0, 60, 100));
    r.send(SynthMIDIMessage::noteOn(0, 60, 100));
    ASSERT_EQ(r.voices().size(), 2U);
    // The retriggered voice is released, not cut: it stays in the list and fades while the new one
    // starts.
    EXPECT_EQ(r.voices()[0].stage, SynthEnvelopeStage::release);
    EXPECT_EQ(r.voices()[1].stage, SynthEnvelopeStage::attack);
    // The ids 1 and 2 mark score notes, where two equal pitches may overlap on purpose; each ends
    // by its own id.
    r.send(SynthMIDIMessage::noteOn(0, 62, 100), 1);
    r.send(SynthMIDIMessage::noteOn(0, 62, 100), 2);
    EXPECT_EQ(r.voices()[2].stage, SynthEnvelopeStage::attack);
    EXPECT_EQ(r.voices()[3].stage, SynthEnvelopeStage::attack);
}

TEST(SynthRendererTest, SustainPedalHoldsNoteOffsUntilPedalUpOnItsOwnChannel)
{
    Renderer r;
    // Controller 64 is the sustain pedal in MIDI. A note-off that arrives while it is down just
    // marks the voice as sustained, and the release follows when the pedal goes up.
    r.send(SynthMIDIMessage::controlChange(0, 64, 127));
    r.send(SynthMIDIMessage::noteOn(0, 60, 100));
    r.send(SynthMIDIMessage::noteOff(0, 60, 0));
    EXPECT_TRUE(r.voices()[0].isSustained);
    EXPECT_NE(r.voices()[0].stage, SynthEnvelopeStage::release);
    r.send(SynthMIDIMessage::controlChange(1, 64, 0));
    EXPECT_NE(r.voices()[0].stage, SynthEnvelopeStage::release) << "pedal up on another channel";
    r.send(SynthMIDIMessage::controlChange(0, 64, 0));
    EXPECT_EQ(r.voices()[0].stage, SynthEnvelopeStage::release);
    EXPECT_FALSE(r.voices()[0].isSustained);
}

TEST(SynthRendererTest, PitchBendRaisesSoundingVoicesFromTheNextBuffer)
{
    Renderer r;
    r.send(SynthMIDIMessage::noteOn(0, 69, 100));
    const double before = r.voices()[0].phaseStep;
    r.send(SynthMIDIMessage::pitchBend(0, 8191));
    // The message alone leaves the voice untouched; the new step is worked out when the next
    // buffer is rendered.
    EXPECT_EQ(r.voices()[0].phaseStep, before);
    r.render(32);
    // Twelve times the base-2 logarithm of the frequency ratio is the interval in semitones. The
    // highest bend is 8191 of 8192, so a range of two semitones gives 1.99976, just short of 2.
    const double semitones = 12 * std::log2(r.voices()[0].phaseStep / before);
    EXPECT_NEAR(semitones, 8191.0 / 8192 * 2, 1e-9);
    EXPECT_LT(semitones, 2);
}

TEST(SynthRendererTest, PerformanceCompletesFiveSecondsAfterItsDuration)
{
    Renderer r;
    auto performance = std::make_shared<SynthPerformance>();
    // The note-off names the voice id given by the note-on, not a pitch.
    performance->events = {{0, SynthPerformance::On{1, 60, 100, 0}}, {0.5, SynthPerformance::Off{1}}};
    performance->duration = 1;
    const Uuid id = Uuid::random();
    const Uuid other = Uuid::random();
    ASSERT_TRUE(r.renderer.startPerformance(performance, id));
    EXPECT_FALSE(r.renderer.startPerformance(performance, other)) << "one performance at a time";
    r.render(480);
    EXPECT_EQ(r.voices().size(), 1U);
    // 480 + 5 * 48,000 = 240,480 frames, or 5.01 s. The end is due at 1 + 5 = 6 s, so the next
    // full second, reaching 6.01 s, crosses it.
    for (int i = 0; i < 5; ++i)
        r.render(48000);
    auto state = r.renderer.performanceState(id);
    EXPECT_TRUE(state.isRunning) << "at 5.01 s the slot still holds it";
    r.renderer.stopPerformance(other);
    EXPECT_TRUE(r.renderer.performanceState(id).isRunning) << "another id stops nothing";
    r.render(48000);
    state = r.renderer.performanceState(id);
    EXPECT_FALSE(state.isRunning);
    EXPECT_TRUE(state.isCompleted);
}

TEST(SynthRendererTest, SwitchingInputOffSilencesAndResets)
{
    Renderer r;
    r.send(SynthMIDIMessage::noteOn(0, 60, 127));
    r.render(4800);
    EXPECT_GT(r.renderer.meter().energy, 0);
    // The meter must read silent straight away, before any further buffer is rendered.
    r.renderer.setAcceptsInput(false);
    EXPECT_EQ(r.renderer.meter(), SynthVisualFrame::silent());
    r.render(4800);
    for (const float sample : r.left)
        ASSERT_EQ(sample, 0.0F);
    EXPECT_EQ(r.renderer.meter(), SynthVisualFrame::silent());
    // Even a score without events is refused while input is off.
    EXPECT_FALSE(r.renderer.startPerformance(std::make_shared<SynthPerformance>(), Uuid::random()));
}

TEST(SynthRendererTest, ReleasingIdleMemoryForgetsTheRecentNotesOnlyOnceSilent)
{
    Renderer r;
    r.send(SynthMIDIMessage::noteOn(0, 60, 127));
    r.render(4800);
    // The meter is refreshed by rendering, so a short render follows the call before the events
    // are read.
    r.renderer.releaseIdleEffectMemory();
    r.render(480);
    EXPECT_EQ(r.renderer.meter().noteEvents.size(), 1U) << "a sounding note keeps its event";

    r.send(SynthMIDIMessage::noteOff(0, 60, 0));
    // Waits for both conditions, since echoes can carry energy after the last voice has gone. The
    // limit of 200 buffers is 20 s; the assertions below tell a real silence from a loop that ran
    // out.
    for (int i = 0; i < 200 && (!r.voices().empty() || r.renderer.meter().energy >= 0.0001); ++i)
        r.render(4800);
    ASSERT_TRUE(r.voices().empty());
    ASSERT_LT(r.renderer.meter().energy, 0.0001);
    // Silence by itself does not clear the event; it takes the release call that follows.
    EXPECT_EQ(r.renderer.meter().noteEvents.size(), 1U);

    r.renderer.releaseIdleEffectMemory();
    r.render(480);
    EXPECT_TRUE(r.renderer.meter().noteEvents.empty());

    // A new note must still be recorded after the memory was released.
    r.send(SynthMIDIMessage::noteOn(0, 64, 100));
    r.render(480);
    ASSERT_EQ(r.renderer.meter().noteEvents.size(), 1U);
    EXPECT_EQ(r.renderer.meter().noteEvents[0].note, 64);
}

TEST(SynthRendererTest, ZeroFramesWritesNothingAndPublishesNoEnergy)
{
    Renderer r;
    r.send(SynthMIDIMessage::noteOn(0, 60, 127));
    // The value 7 is a marker: a renderer that cleared or filled the buffer would overwrite it.
    r.left.assign(4, 7.0F);
    float* buffers[] = {r.left.data(), r.right.data()};
    r.renderer.render(0, buffers, 2, 48000);
    EXPECT_EQ(r.left[0], 7.0F);
    EXPECT_EQ(r.renderer.meter().energy, 0);
    // A render of zero frames still publishes the meter, with the held note in it, although no
    // energy was measured.
    EXPECT_EQ(r.renderer.meter().activeNotes, std::vector<int>{60});
    EXPECT_EQ(r.renderer.render(16, nullptr, 0, 48000), 0) << "no buffer renders nothing";
}

TEST(SynthRendererTest, MicrophoneMonitoringIsSilentWhileTheStudioPathIsIdle)
{
    Renderer r;
    {
        std::lock_guard guard(r.renderer.lock());
        // The microphone state is shared with rendering, so it is replaced and fed under the lock.
        r.renderer.microphone() = std::make_unique<SynthMicInputState>(1);
    }
    r.renderer.setMicrophoneMonitoring(true, 1);
    // 4,096 mono samples of 20,000 (0x4E20, little-endian).
    auto loud = std::make_shared<std::vector<std::uint8_t>>();
    // 4,096 samples cover both renders of 1,024 frames, so the second cannot be silent for want of
    // input. 20,000 of 32,768 is about 0.61 of full scale, far above the 0.01 checked below.
    for (int i = 0; i < 4096; ++i)
        loud->insert(loud->end(), {0x20, 0x4E});
    {
        std::lock_guard guard(r.renderer.lock());
        r.renderer.microphone()->append({loud, 48000, 1});
    }
    r.render(1024);
    for (const float sample : r.left)
        ASSERT_EQ(sample, 0.0F);
    {
        std::lock_guard guard(r.renderer.lock());
        r.renderer.studio().tracks[1]->gain = 0.5;
    }
    r.render(1024);
    EXPECT_GT(std::abs(r.left[512]), 0.01F) << "a track gain other than 1 makes the bus heard";
}

TEST(SynthRendererTest, StopAllNotesReleasesAndDropsThePerformanceButKeepsCompletion)
{
    Renderer r;
    auto performance = std::make_shared<SynthPerformance>();
    // With a duration of 0 the performance completes after the five seconds of tail alone; ten
    // frames more carry the render past that point.
    performance->duration = 0;
    const Uuid first = Uuid::random();
    ASSERT_TRUE(r.renderer.startPerformance(performance, first));
    r.render(48000 * 5 + 10);
    ASSERT_TRUE(r.renderer.performanceState(first).isCompleted);
    const Uuid second = Uuid::random();
    // This is accepted because the first performance has completed and freed the slot. The same
    // score can be played again under a new id.
    ASSERT_TRUE(r.renderer.startPerformance(performance, second));
    r.send(SynthMIDIMessage::noteOn(0, 60, 100));
    r.renderer.stopAllNotes();
    EXPECT_FALSE(r.renderer.performanceState(second).isRunning);
    // A stopped performance is neither running nor completed, so its owner can tell a stop from an
    // end.
    EXPECT_FALSE(r.renderer.performanceState(second).isCompleted);
    EXPECT_EQ(r.voices()[0].stage, SynthEnvelopeStage::release);
}

TEST(SynthRendererTest, SpaceDelayEchoesAfterItsLength)
{
    // The delay is (space x 0.36 + 0.17) s: at 48 kHz 16,800 frames for space 0.5, 25,440 for 1.
    for (const auto& [space, frames] : {std::pair{0.5, 16800}, std::pair{1.0, 25440}}) {
        // A new renderer for each length keeps the echo of the first case out of the second.
        Renderer r;
        r.renderer.setParameters({SynthInstrument::deepOrbit, 0, 0.5, 0.5, 0, space, 1});
        r.send(SynthMIDIMessage::noteOn(0, 60, 127));
        r.render(200);
        // Controller 123 is "all notes off" in MIDI; the short note leaves a burst whose echo
        // stands clear of the direct sound.
        r.send(SynthMIDIMessage::controlChange(0, 123, 0));
        r.renderer.setParameters({SynthInstrument::deepOrbit, 0, 0.5, 0.5, 0, space, 1});
        r.render(static_cast<std::uint32_t>(frames) + 2000);
        double before = 0;
        double after = 0;
        // The buffer restarts at index 0 after the first 200 frames, so the note's echo is due at
        // index frames - 200. For space 0.5 the quiet window is 15,900 to 16,500 and the echo's is
        // 16,600 to 17,200; both are 600 frames long, so their sums compare directly.
        for (int i = frames - 900; i < frames - 300; ++i)
            before += std::abs(r.left[static_cast<std::size_t>(i)]);
        for (int i = frames - 200; i < frames + 400; ++i)
            after += std::abs(r.left[static_cast<std::size_t>(i)]);
        // The small constant makes the check fail when both windows are silent.
        EXPECT_GT(after, 5 * before + 1e-6) << "space " << space;
    }
}

// One second of a score (notes starting and ending between and inside buffers, the sustain pedal,
// instruments with noise, vibrato, FM and decays), a studio note whose gate closes mid-buffer and a
// drum hit on the studio path, rendered in buffers of `bufferFrames`; left and right interleaved.
std::vector<float> renderScoredSecond(std::uint32_t bufferFrames)
{
    SynthDSPRenderer renderer;
    renderer.setAcceptsInput(true);
    renderer.setParameters({SynthInstrument::concertPiano, 7, 0.6, 0.5, 0.7, 0.4, 0.8});
    auto performance = std::make_shared<SynthPerformance>();
    // Times such as 0.013 s (frame 624) and 0.2001 s (frame 9,604.8) fall inside the larger
    // buffers or between frames. Voice 1 gets its note-off at 0.42 s with channel 0's pedal down,
    // so it is held until 0.8 s, while voice 2 on channel 1 ends at its own note-off.
    performance->events = {{0.0, SynthPerformance::On{1, 48, 100, 0}}, {0.013, SynthPerformance::On{2, 60, 90, 1}},
        {0.1, SynthPerformance::Pedal{0, 127}}, {0.2001, SynthPerformance::On{3, 67, 80, 0}},
        {0.31, SynthPerformance::On{4, 84, 110, 0}}, {0.42, SynthPerformance::Off{1}},
        {0.5, SynthPerformance::On{5, 76, 70, 2}}, {0.7, SynthPerformance::Off{2}},
        {0.8, SynthPerformance::Pedal{0, 0}}};
    performance->duration = 1;
    // Instruments are assigned by voice id, so one score covers several sound recipes at once.
    performance->instruments = {{1, SynthInstrument::concertPiano}, {2, SynthInstrument::warmCello},
        {3, SynthInstrument::cometDust}, {4, SynthInstrument::marimba}, {5, SynthInstrument::aetherGlass}};
    EXPECT_TRUE(renderer.startPerformance(performance, Uuid::random()));
    {
        std::lock_guard guard(renderer.lock());
        auto& studio = renderer.studio();
        studio.tracks[3]->gain = 0.9; // the studio path carries the track buses
        studio.tracks[1]->instrumentID = "electricPiano";
        studio.tracks[1]->sound = {SynthInstrument::electricPiano, 0, 0.7, 0.3, 0.5, 0.2, 0.9};
        studio.tracks[2]->instrumentID = "drumKit";
        const SynthTrackNote note{0, 0.5, 1, 99, 55, 100, 2, 0}; // 0.25 s at 120 beats a minute
        // Passing the note gives the voice its length, so no note-off is sent. The gate closes at
        // frame 12,000, which is not a multiple of 333, 512 or 4,096.
        renderer.handle(SynthMIDIMessage::noteOn(2, 55, 100), std::nullopt, 1, &note);
        renderer.handle(SynthMIDIMessage::noteOn(0, 38, 120), std::nullopt, 2);
    }
    std::vector<float> left(48000);
    std::vector<float> right(48000);
    for (std::uint32_t frame = 0; frame < left.size(); frame += bufferFrames) {
        // The last buffer may be shorter: 144 buffers of 333 frames leave 48.
        const auto frames = std::min<std::uint32_t>(bufferFrames, static_cast<std::uint32_t>(left.size()) - frame);
        float* buffers[] = {left.data() + frame, right.data() + frame};
        renderer.render(frames, buffers, 2, 48000);
    }
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < left.size(); ++i) {
        interleaved.push_back(left[i]);
        interleaved.push_back(right[i]);
    }
    return interleaved;
}

TEST(SynthRendererTest, SamplesDoNotDependOnTheBufferSize)
{
    // One-frame buffers render every voice sample on its own; no voice that draws noise ends within
    // the second, so the voices' share of the noise generator stays the same.
    const std::vector<float> oneByOne = renderScoredSecond(1);
    double energy = 0;
    for (const float sample : oneByOne)
        energy += sample * sample;
    // Rules out agreement between silent renderings.
    EXPECT_GT(energy, 10);
    for (const std::uint32_t bufferFrames : {333U, 512U, 4096U}) {
        const std::vector<float> rendered = renderScoredSecond(bufferFrames);
        float worst = 0;
        std::size_t where = 0;
        for (std::size_t i = 0; i < rendered.size(); ++i) {
            // `where` counts interleaved values, so the frame is half of it and an odd value means
            // the right channel.
            if (std::abs(rendered[i] - oneByOne[i]) > worst) {
                worst = std::abs(rendered[i] - oneByOne[i]);
                where = i;
            }
        }
        EXPECT_LE(worst, 1e-6F) << bufferFrames << "-frame buffers differ at value " << where;
    }
}

#if defined(__SSE2__)
TEST(SynthRendererTest, TailsTooSmallForTheNormalRangeEndAtZeroWhileTheCallersModeIsKept)
{
    // An echo's tone filter holding a value below the normal range: one frame of silence through it
    // gives 0.89 of it (still below the normal range) unless the renderer flushes such values.
    Renderer r;
    auto& track = r.renderer.studio().track(0);
    track.pedals.push_back(std::make_unique<SynthPedalDSP>(SynthPedalSettings::newEffect(SynthPedalKind::analogDelay)));
    // The smallest normal double is about 2.2e-308, so 1e-310 is subnormal and stays above zero
    // unless flushing is on.
    track.pedals.back()->toneL = 1e-310;
    // The control register belongs to the calling thread, so a mode that the renderer sets and
    // leaves behind would change the caller's later arithmetic. Reading it before and after on the
    // same thread shows that it is restored.
    const unsigned int callersMode = _mm_getcsr();
    r.render(1);
    EXPECT_EQ(track.pedals.back()->toneL, 0);
    EXPECT_EQ(_mm_getcsr(), callersMode);
}
#endif

} // namespace quillfen::synth_renderer_test
