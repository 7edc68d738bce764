#include "Quillfen/Synth/SynthDSPRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// The renderer's output for fixed sounds, notes and seeds, compared with buffers committed in
// tests/fixtures/synth/. Setting QUILLFEN_WRITE_SYNTH_REFERENCE=1 writes them anew (once, after a
// deliberate change of the sound); the comparison allows 1e-4 per sample, far below what any change
// of a recipe, envelope, filter or the delay gives, and far above the differences of optimisation
// levels.

namespace quillfen::synth_reference_test {

constexpr std::uint32_t renderedFrames = 8192;
constexpr std::uint32_t keptEvery = 4;
constexpr float tolerance = 1e-4F;

std::string referencePath(const std::string& name)
{
    return std::string(QUILLFEN_FIXTURES_DIR) + "/synth/" + name + ".f32";
}

// Left and right, every fourth frame of the first 8,192, of a chord played for 0.1 s and released.
std::vector<float> renderCase(const SynthParameters& sound, bool drums)
{
    SynthDSPRenderer renderer;
    renderer.setAcceptsInput(true);
    renderer.setParameters(sound);
    {
        std::lock_guard guard(renderer.lock());
        if (drums) {
            renderer.studio().midiEnabled = true; // the studio path carries the track buses
            renderer.studio().tracks[2]->instrumentID = "drumKit";
            renderer.studio().tracks[2]->drumVariation = 0.7;
            renderer.studio().tracks[2]->sound = sound;
        }
        renderer.handle(SynthMIDIMessage::controlChange(0, 1, 40));
        renderer.handle(SynthMIDIMessage::pitchBend(0, 600));
        for (const std::uint8_t note : {48, 64, 67, 79})
            renderer.handle(
                SynthMIDIMessage::noteOn(0, note, 110), std::nullopt, drums ? std::optional<int>(2) : std::nullopt);
        if (drums) {
            renderer.handle(SynthMIDIMessage::noteOn(0, 36, 120), std::nullopt, 2);
            renderer.handle(SynthMIDIMessage::noteOn(0, 42, 90), std::nullopt, 2);
        }
    }
    std::vector<float> left(renderedFrames);
    std::vector<float> right(renderedFrames);
    float* buffers[] = {left.data(), right.data()};
    renderer.render(4800, buffers, 2, 48000);
    {
        std::lock_guard guard(renderer.lock());
        for (const std::uint8_t note : {48, 64, 67, 79})
            renderer.handle(SynthMIDIMessage::noteOff(0, note, 0));
    }
    float* rest[] = {left.data() + 4800, right.data() + 4800};
    renderer.render(renderedFrames - 4800, rest, 2, 48000);
    std::vector<float> kept;
    for (std::uint32_t i = 0; i < renderedFrames; i += keptEvery) {
        kept.push_back(left[i]);
        kept.push_back(right[i]);
    }
    return kept;
}

struct Case {
    std::string name;
    SynthParameters sound;
    bool drums = false;
};

std::vector<Case> cases()
{
    std::vector<Case> list;
    for (const SynthInstrument instrument : allSynthInstruments())
        list.push_back({std::string(rawValue(instrument)), {instrument, 12, 0.55, 0.4, 0.35, 0.3, 0.8}});
    list.push_back({"drumKit", {SynthInstrument::aetherGlass, 0, 0.5, 0.5, 0.5, 0.2, 0.9}, true});
    return list;
}

// Compares a rendering with its committed buffer (or writes the buffer anew).
void expectMatchesReference(const std::string& name, const std::vector<float>& rendered)
{
    const std::string path = referencePath(name);
    if (std::getenv("QUILLFEN_WRITE_SYNTH_REFERENCE") != nullptr) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(rendered.data()), static_cast<std::streamsize>(rendered.size() * 4));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), rendered.size() * 4) << name;
    std::vector<float> reference(rendered.size());
    std::memcpy(reference.data(), bytes.data(), bytes.size());
    float worst = 0;
    std::size_t where = 0;
    double energy = 0;
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        energy += rendered[i] * rendered[i];
        const float difference = std::abs(rendered[i] - reference[i]);
        if (difference > worst) {
            worst = difference;
            where = i;
        }
    }
    EXPECT_LE(worst, tolerance) << name << " differs at value " << where;
    EXPECT_GT(energy, 0.01) << name << " is silent";
}

TEST(SynthRendererReferenceTest, OutputMatchesCommittedBuffers)
{
    for (const Case& c : cases())
        expectMatchesReference(c.name, renderCase(c.sound, c.drums));
}

// A one-bar loop at 96 bpm played twice by the studio: track 0 a marimba phrase with one note
// quantized onto the eighth grid, track 1 the drum kit with fixed seeds at gain 0.6, track 2 a pad
// that is muted, and the metronome, rendered in buffers of 300 frames so that blocks cross the
// notes. Left and right, every 16th frame of 2.5 s (the second pass included). The committed buffer
// was written by this code with QUILLFEN_WRITE_SYNTH_REFERENCE=1 once the studio's tables were
// verified by its own tests; 1e-4 per sample is far below any change of timing (a note a frame
// early or late, a missed note, a wrong seed or gain) and far above optimisation differences.
std::vector<float> renderStudio()
{
    SynthDSPRenderer renderer;
    renderer.setAcceptsInput(true);
    {
        std::lock_guard guard(renderer.lock());
        auto& studio = renderer.studio();
        studio.songMode = false;
        studio.setTempo(96, 1);
        studio.metronome = true;
        auto& phrase = studio.track(0);
        phrase.sound = {SynthInstrument::marimba, 0, 0.6, 0.3, 0.2, 0, 0.8};
        phrase.instrumentID = "marimba";
        phrase.quantization = {true, SynthQuantizeGrid::eighth, 1};
        phrase.notes = std::make_shared<SynthNoteStorage>(std::vector<SynthTrackNote>{
            {0, 0.5, 1, 11, 60, 110, 0, 0}, {1.1, 0.4, 2, 12, 64, 90, 0, 0}, {2, 1, 3, 13, 67, 100, 0, 0}});
        auto& drums = studio.track(1);
        drums.instrumentID = "drumKit";
        drums.drumVariation = 0.5;
        drums.gain = 0.6;
        drums.smoothedGain = 0.6;
        drums.sound.space = 0;
        drums.notes
            = std::make_shared<SynthNoteStorage>(std::vector<SynthTrackNote>{{0, 0.25, 1, 0xA5A5A5A5, 36, 120, 0, 0},
                {1, 0.25, 2, 0x12345678, 38, 100, 0, 0}, {2.5, 0.25, 3, 0x0BADF00D, 42, 80, 0, 0}});
        auto& muted = studio.track(2);
        muted.muted = true;
        muted.sound.space = 0; // no space echo: the effects are not part of this reference
        muted.notes = std::make_shared<SynthNoteStorage>(std::vector<SynthTrackNote>{{0, 4, 1, 1, 48, 127, 0, 0}});
        studio.play();
    }
    constexpr std::uint32_t frames = 120000;
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    for (std::uint32_t done = 0; done < frames; done += 300) {
        float* buffers[] = {left.data() + done, right.data() + done};
        renderer.render(300, buffers, 2, 48000);
    }
    std::vector<float> kept;
    for (std::uint32_t i = 0; i < frames; i += 16) {
        kept.push_back(left[i]);
        kept.push_back(right[i]);
    }
    return kept;
}

TEST(SynthRendererReferenceTest, StudioPlaybackMatchesItsCommittedBuffer)
{
    expectMatchesReference("studio-loop", renderStudio());
}

TEST(SynthRendererReferenceTest, SameInputRendersTheSameOnEveryRun)
{
    const Case c = cases()[static_cast<std::size_t>(SynthInstrument::cometDust)];
    EXPECT_EQ(renderCase(c.sound, false), renderCase(c.sound, false));
}

} // namespace quillfen::synth_reference_test
