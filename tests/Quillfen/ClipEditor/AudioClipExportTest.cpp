/*
 * Exports real sound files through the clip editor and compares what lands on disk with values
 * computed here, sample by sample where the format allows it. A test writes its sources into a
 * temporary folder, makes an editor, adds and edits clips, then exports and waits until the editor
 * is idle before it reads the feedback and the output. Folder listings at the end show that
 * nothing but the expected files remains. The last test takes another path: it plays a clip into a
 * fake sound system and checks that the preview has the same levels as the mix.
 */
#include "Quillfen/ClipEditor/AudioClipExport.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/Quillfen/ClipEditor/ClipEditorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace quillfen::clipeditor_test {

using namespace std::chrono_literals;

namespace {

// One step of a 16-bit sample, about 0.00003; the tolerances below are multiples of it.
constexpr float lsb = 1.0F / 32768;

float quantised(float value)
{
    return std::clamp(std::nearbyint(value * 32768.0F), -32768.0F, 32767.0F) / 32768.0F;
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to compare equal to a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Tests call make() before add() or exportTo(), which both use the current editor. The folder is
// declared before the editor and so outlives it and the drain in the destructor.
class AudioClipExportTest : public ::testing::Test {
protected:
    AudioClipExportTest() { application(); }
    ~AudioClipExportTest() override
    {
        // The editor is released first, so the drain that follows deals with work no living editor
        // is still adding to.
        editor.reset();
        TaskHandle::drain(5s);
    }

    // An editor whose previews never play (no sound system) but whose files are real.
    AudioClipEditorModel& make()
    {
        AudioClipEditorModel::Dependencies dependencies;
        dependencies.clock = std::make_shared<ManualClock>();
        // Replaces an earlier editor, so a reference returned by a previous call is no longer
        // valid.
        editor = std::make_unique<AudioClipEditorModel>(std::move(dependencies));
        return *editor;
    }
    Uuid add(const std::string& path)
    {
        const Uuid id = Uuid::random();
        // The error is read just when there is one. A failed add is reported but does not stop the
        // test, and the id is returned either way.
        const auto added = editor->addClip(path, id);
        EXPECT_TRUE(added.ok()) << (added.ok() ? "" : added.error().message);
        return id;
    }
    void exportTo(const std::string& destination, std::optional<MP3ExportSettings> mp3 = std::nullopt)
    {
        // A refusal can come back from the worker before the call returns: the export may be over
        // already.
        editor->exportTimeline(destination, mp3);
        // Events are processed inside the wait so that a result posted to this thread can arrive.
        // A timeout fails the test but returns from this helper alone; the caller goes on to its
        // own checks.
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return !editor->isExporting();
            },
            30s));
    }

    testing::TemporaryDirectory folder;
    std::unique_ptr<AudioClipEditorModel> editor;
};

TEST_F(AudioClipExportTest, ASingleClipExportsItsSelectionAtTheSourceFormatWithGainAndFades)
{
    const std::string source = folder.file("voice.wav");
    writeSound(source, 48000, 1, 48000 * 2, [](std::size_t f, int) { return sine(300, f, 48000, 0.25F); });
    auto& model = make();
    const Uuid id = add(source);
    // At 48,000 Hz the selection covers source frames 24,000 to 72,000, which is the 48,000 frames
    // expected below.
    model.setSelection({0.5, 1.5}, id);
    model.setGain(2, id);
    model.setUsesFadeIn(true);
    model.setUsesFadeOut(true);
    exportTo(folder.file("out.wav"));
    EXPECT_EQ(model.feedback.peek(), "Clip exported.");

    const Sound out = readSound(folder.file("out.wav"));
    ASSERT_EQ(out.sampleRate, 48000);
    ASSERT_EQ(out.channels, 1);
    ASSERT_EQ(out.frames(), 48000U) << "exactly the selection's frames";
    // The fade is 0.18 s, or 8,640 frames. Halfway up, at frame 4,320, the gain of 2 is scaled by
    // 0.5 and the factor is 1.
    const std::size_t fade = static_cast<std::size_t>(48000 * 0.18);
    for (std::size_t s = 0; s < out.frames(); ++s) {
        float factor = 2;
        if (s < fade)
            factor *= static_cast<float>(s) / static_cast<float>(fade);
        // Counts back from the last frame, so w is 0 there and the fade ends in exact silence,
        // just as s is 0 at the first frame.
        const std::size_t w = out.frames() - s - 1;
        if (w < fade)
            factor *= static_cast<float>(w) / static_cast<float>(fade);
        // Output frame s comes from source frame s + 24,000, where the selection starts.
        ASSERT_NEAR(out.at(s, 0), quantised(sine(300, s + 24000, 48000, 0.25F) * factor), lsb * 1.01) << s;
    }
    EXPECT_EQ(out.at(0, 0), 0.0F);
    EXPECT_EQ(out.at(out.frames() - 1, 0), 0.0F);

    // Moved off the start, the same clip becomes a 44,100 Hz stereo mix that begins with silence.
    model.moveClip(id, 0.5);
    // Without fades and with a gain of 1, the loudest mix sample should be the source's own peak
    // of 0.25.
    model.setUsesFadeIn(false);
    model.setUsesFadeOut(false);
    model.setGain(1, id);
    exportTo(folder.file("out.wav"));
    EXPECT_EQ(model.feedback.peek(), "Clip exported.");
    const Sound mix = readSound(folder.file("out.wav"));
    ASSERT_EQ(mix.sampleRate, 44100);
    ASSERT_EQ(mix.channels, 2);
    // 0.5 s of silence plus the 1 s selection, at 44,100 Hz: 22,050 + 44,100 = 66,150 frames.
    ASSERT_EQ(mix.frames(), 66150U) << "1.5 s of timeline";
    float before = 0;
    float after = 0;
    for (std::size_t f = 0; f < 22050; ++f)
        before = std::max(before, std::fabs(mix.at(f, 0)));
    // The search keeps clear of the clip's edges, 950 frames after its start and 150 before its
    // end. A peak is enough here, since resampling from 48,000 Hz rules out a simple
    // frame-by-frame comparison.
    for (std::size_t f = 23000; f < 66000; ++f)
        after = std::max({after, std::fabs(mix.at(f, 0)), std::fabs(mix.at(f, 1))});
    EXPECT_EQ(before, 0.0F);
    EXPECT_NEAR(after, 0.25F, 0.01F) << "the mono source plays on both sides at its own level";
    // The second export replaced the first under the same name, and neither left a working file
    // behind.
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"out.wav", "voice.wav"}));
}

TEST_F(AudioClipExportTest, TheMixPlacesEveryClipAtItsTimeAndAppliesGainsAndFadesPerSample)
{
    // A sine over two seconds and, on a second track, clicks at known frames.
    const std::string tone = folder.file("tone.wav");
    const std::string clicks = folder.file("clicks.wav");
    writeSound(tone, 44100, 2, 88200, [](std::size_t f, int c) { return sine(c == 0 ? 440 : 660, f, 44100, 0.3F); });
    writeSound(clicks, 44100, 1, 44100, [](std::size_t f, int) { return f == 1000 || f == 30000 ? 0.5F : 0.0F; });
    auto& model = make();
    const Uuid toneID = add(tone);
    model.setGain(0.5, toneID);
    // The fade setters take no clip id, so they are called while the tone is the only clip. The
    // clicks added later stay without fades.
    model.setUsesFadeIn(true);
    model.setUsesFadeOut(true);
    model.addTrack();
    const Uuid clickID = add(clicks);
    model.moveClip(clickID, 1.0);
    model.setSelection({0.5, 1.0}, clickID); // only the click at 30000 stays, 7,950 frames after 1.0 s
    exportTo(folder.file("mix.wav"));
    EXPECT_EQ(model.feedback.peek(), "Timeline exported.");

    const Sound mix = readSound(folder.file("mix.wav"));
    ASSERT_EQ(mix.sampleRate, 44100);
    ASSERT_EQ(mix.channels, 2);
    ASSERT_EQ(mix.frames(), 88200U);
    // The selection starts at source frame 22,050 and is placed at 1.0 s, frame 44,100. The click
    // at 30,000 therefore lands at 44,100 + 7,950 = 52,050; the one at 1,000 is cut away.
    const std::size_t click = 44100 + (30000 - 22050);
    for (std::size_t f = 0; f < mix.frames(); ++f) {
        // The tone's envelope follows each frame's own time: ramps with no steps.
        const double u = static_cast<double>(f) / 44100;
        // Starts from the tone's gain of 0.5, giving a peak of 0.15. Even with the click added the
        // sum is about 0.65, so the clamp in quantised() plays no part.
        double factor = 0.5;
        if (u < 0.18)
            factor *= u / 0.18;
        // Measured from the frame's time, the last frame is not quite silent, unlike in the
        // single-clip export: at frame 88,199 about 0.00002 s remain, a factor of roughly 0.00006.
        if (2.0 - u < 0.18)
            factor *= std::max(2.0 - u, 0.0) / 0.18;
        for (int c = 0; c < 2; ++c) {
            float want = sine(c == 0 ? 440 : 660, f, 44100, 0.3F) * static_cast<float>(factor);
            // The click file is mono, so its 0.5 is expected in full on both channels.
            if (f == click)
                want += 0.5F;
            ASSERT_NEAR(mix.at(f, c), quantised(want), lsb * 1.5) << "frame " << f << " channel " << c;
        }
    }
}

TEST_F(AudioClipExportTest, AnMP3ExportEncodesTheClipOrTheMixWithTheChosenSettings)
{
    const std::string voice = folder.file("voice.wav");
    writeSound(voice, 48000, 1, 48000 * 2, [](std::size_t f, int) { return sine(300, f, 48000, 0.25F); });
    const std::string tone = folder.file("tone.wav");
    writeSound(tone, 44100, 2, 44100, [](std::size_t f, int) { return sine(440, f, 44100, 0.25F); });
    auto& model = make();
    const Uuid id = add(voice);
    model.setSelection({0.5, 1.5}, id);
    // An existing file at the destination must be replaced, not refused or appended to.
    testing::writeFile(folder.file("out.mp3"), "previous export");

    // The single clip (1 s of 48 kHz mono) as stereo; then with a second clip at 1.5 s, the 2.5 s mix as
    // mono.
    struct Case {
        MP3ExportSettings settings;
        const char* channels;
        const char* bitRate;
        double duration;
        const char* feedback;
    };
    const Case cases[] = {
        {{MP3ExportSettings::Bitrate::kb256, MP3ExportSettings::Channels::stereo}, "2", "256000", 1.0,
            "Clip exported."},
        {{MP3ExportSettings::Bitrate::kb128, MP3ExportSettings::Channels::mono}, "1", "128000", 2.5,
            "Timeline exported."},
    };
    for (const Case& c : cases) {
        // Runs in the second case alone: there is still one clip and the expected length exceeds 1
        // s. The 1 s tone placed at 1.5 s ends at 2.5 s. The order of the cases matters for this.
        if (model.clips.peek().size() == 1 && c.duration > 1)
            model.moveClip(add(tone), 1.5);
        exportTo(folder.file("out.mp3"), c.settings);
        EXPECT_EQ(model.feedback.peek(), c.feedback);
        const auto probed = probe(folder.file("out.mp3"));
        // Checked first because at() throws for a missing key.
        ASSERT_EQ(probed.count("codec_name"), 1U) << "ffprobe reads no audio stream";
        EXPECT_EQ(probed.at("codec_name"), "mp3");
        // Holds for the 48,000 Hz voice too: an MP3 export comes out at 44,100 Hz in both cases.
        EXPECT_EQ(probed.at("sample_rate"), "44100");
        EXPECT_EQ(probed.at("channels"), c.channels);
        EXPECT_EQ(probed.at("bit_rate"), c.bitRate);
        // MP3 stores whole frames of 1,152 samples, about 26 ms at this rate, so the length cannot
        // match to the sample.
        EXPECT_NEAR(std::stod(probed.at("duration")), c.duration, 0.06);
    }
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"out.mp3", "tone.wav", "voice.wav"}))
        << "no temporary file is left";
}

TEST_F(AudioClipExportTest, AnExportNeverOverwritesASourceThroughItsPathALinkOrAHardLink)
{
    const std::string source = folder.file("source.wav");
    writeSound(source, 44100, 1, 4410, [](std::size_t f, int) { return sine(100, f, 44100, 0.5F); });
    const std::string original = testing::readFile(source);
    ASSERT_EQ(::symlink(source.c_str(), folder.file("link.wav").c_str()), 0);
    // A hard link is a second name for the same file and does not resolve to the first path.
    // Comparing paths, even resolved ones, would miss it; the file's identity has to be compared.
    ASSERT_EQ(::link(source.c_str(), folder.file("hard.wav").c_str()), 0);
    auto& model = make();
    add(source);
    for (const char* name : {"source.wav", "link.wav", "hard.wav", "./source.wav"}) {
        // The path is joined by hand so that "./source.wav" reaches the editor as another spelling
        // of the same file.
        exportTo(folder.path() + "/" + name);
        EXPECT_EQ(
            model.feedback.peek(), "Export failed: Choose an export destination different from the source audio files.")
            << name;
        // The bytes are compared after each attempt, because a refusal that came after the file
        // had been truncated would show the same message.
        EXPECT_EQ(testing::readFile(source), original) << name;
    }
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"hard.wav", "link.wav", "source.wav"}));
}

TEST_F(AudioClipExportTest, AFailedRenderLeavesTheOldFileAndNoTemporaryFile)
{
    const std::string source = folder.file("short.wav");
    writeSound(source, 44100, 1, 4410, [](std::size_t, int) { return 0.25F; });
    testing::writeFile(folder.file("keep.wav"), "previous export");
    auto& model = make();
    const Uuid id = add(source);
    model.setSelection({2, 3}, id); // beyond the end of the 0.1 s file: no frame to export
    exportTo(folder.file("keep.wav"));
    EXPECT_EQ(model.feedback.peek(), "Export failed: The file couldn’t be saved.");
    EXPECT_EQ(testing::readFile(folder.file("keep.wav")), "previous export");
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"keep.wav", "short.wav"}));

    // The same editor exports normally after the failure. The selection now covers the whole file:
    // 0.1 s × 44,100 Hz = 4,410 frames.
    model.setSelection({0, 0.1}, id);
    exportTo(folder.file("keep.wav"));
    EXPECT_EQ(model.feedback.peek(), "Clip exported.");
    EXPECT_EQ(readSound(folder.file("keep.wav")).frames(), 4410U);

    // A mix whose clips all have empty selections fails the same way.
    std::vector<AudioTimelineExportClip> empty{{source, 0, {0.05, 0.05}, 1, false, false}};
    const auto failed = exportAudioTimeline(empty, folder.file("mix.wav"), 1);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, audioeditorerror::fileWriteUnknown);
    // Here there was no earlier file, so a failure must not leave an empty one either.
    EXPECT_FALSE(testing::fileExists(folder.file("mix.wav")));
}

TEST_F(AudioClipExportTest, AFileThatCannotBeDecodedIsRefusedAndLeavesTheTimelineAsItWas)
{
    const std::string good = folder.file("good.wav");
    writeSound(good, 44100, 1, 44100, [](std::size_t, int) { return 0.1F; });
    testing::writeFile(folder.file("broken.mp3"), std::string(4096, 'x'));
    auto& model = make();
    add(good);
    // A copy, not a reference, so a change made by the failed import would show in the comparison.
    const auto before = model.clips.peek();
    const auto imported = model.importAudio({folder.file("broken.mp3")});
    ASSERT_FALSE(imported.ok());
    EXPECT_FALSE(imported.error().message.empty());
    EXPECT_EQ(model.clips.peek(), before);

    // The good clip's waveform arrives in the background.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !model.isAnalyzingWaveforms();
        },
        20s));
    // Peaks are relative to the loudest part: a constant level of 0.1 gives 180 values of 1.0, not
    // 0.1.
    EXPECT_EQ(model.clips.peek().front().waveformPeaks, std::vector<float>(180, 1.0F));
}

TEST_F(AudioClipExportTest, PreviewPlaysThroughTheSoundSystemAtTheClipsGainAsTheMixWritesIt)
{
    // A mono source plays on both sides at its own level, as the mix writes it (see above), and a
    // stereo one as it stands.
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::string path = folder.file("level" + std::to_string(channels) + ".wav");
        // The two channels differ, so a stereo source that was swapped or mixed down would show.
        // For the mono file just the 0.25 is written.
        writeSound(path, 48000, channels, 48000, [](std::size_t, int c) { return c == 0 ? 0.25F : 0.125F; });
        auto audio = std::make_shared<FakeAudioSystem>();
        AudioClipEditorModel::Dependencies dependencies;
        dependencies.clock = std::make_shared<ManualClock>();
        dependencies.audio = audio;
        // The test keeps its own pointer to the fake sound system to count streams and read
        // output. The second round replaces the first round's editor.
        editor = std::make_unique<AudioClipEditorModel>(std::move(dependencies));
        const Uuid id = add(path);
        EXPECT_EQ(audio->streamsMade(), 0) << "a clip holds no stream while it does not play";
        editor->setGain(2, id);
        editor->play();
        EXPECT_EQ(audio->runningStreams(), 1);
        float left = 0;
        float right = 0;
        // The player decodes ahead on its own thread: until it has, the output is silent.
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                // The fake plays nothing by itself; each pull asks the stream for 480 frames. The
                // signal is constant, so the largest sample seen is the level.
                audio->pull(480);
                for (const float sample : audio->lastLeft())
                    left = std::max(left, sample);
                for (const float sample : audio->lastRight())
                    right = std::max(right, sample);
                return left > 0 && right > 0;
            },
            10s));
        EXPECT_NEAR(left, 0.5F, 1e-4);
        // A gain of 2 turns 0.25 into 0.5 and 0.125 into 0.25. The mono source reaches 0.5 on the
        // right as well.
        EXPECT_NEAR(right, channels == 1 ? 0.5F : 0.25F, 1e-4);
        editor->pause();
        EXPECT_EQ(audio->runningStreams(), 0);
    }
}

} // namespace quillfen::clipeditor_test
