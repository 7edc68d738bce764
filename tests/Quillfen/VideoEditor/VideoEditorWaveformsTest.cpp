/*
 * Checks how the editor model loads waveforms for its clips: which clips one read fills, what
 * cancels a read, and when a finished load is saved. A fixture gives the model a loader that
 * sleeps on a manual clock and answers with numbered peaks, so the value in a clip tells which
 * read wrote it. The tests start a read, advance the clock past its end and look at the clips,
 * without real media or an event loop.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/FakeVideoEditorPreviewEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillfen;
using namespace std::chrono_literals;

namespace {

// An editor whose waveform reads take one second of its manual clock; the n-th read of a run answers
// peaks of the value n / 10 (none for a file listed in `empty`).
struct WaveformFixture {
    explicit WaveformFixture(std::optional<std::string> folder = std::nullopt)
        : model(std::move(folder), dependencies())
    {
        // Clips made by the fixture carry this track's id, so the model must hold the same track.
        track = VideoEditorTrack::defaultPair().front();
        model.tracks = std::vector<VideoEditorTrack>{track};
    }

    VideoEditorModel::Dependencies dependencies()
    {
        VideoEditorModel::Dependencies made{clock, std::make_shared<FakeVideoMedia>(),
            std::make_shared<quillfen::testing::FakeVideoEditorPreviewEngine>()};
        // The path and the token are taken by value, so the coroutine keeps its own copies across
        // the sleep.
        made.waveformLoader = [this](std::string path, int count,
                                  CancellationToken token) -> QCoro::Task<Result<std::vector<float>, std::string>> {
            // The number is fixed before the sleep. A read started in the meantime raises the
            // count but does not change this read's peaks.
            const int call = ++reads;
            requested.push_back(path);
            // With a read time of zero nothing is awaited, so the read ends without the clock
            // moving.
            if (readTime > 0s)
                co_await clock->sleep(readTime, token);
            // Looked at after the sleep, so a read cancelled while it was waiting reports a
            // failure instead of peaks.
            if (token.isCancelled())
                co_return Failure(std::string("cancelled"));
            if (path == unreadable)
                co_return Failure(std::string("unreadable"));
            // As many peaks as the model asked for, all alike: 0.1 from the first read, 0.2 from
            // the second.
            co_return std::vector<float>(static_cast<std::size_t>(count), static_cast<float>(call) / 10);
        };
        return made;
    }

    VideoEditorClip clip(const std::string& path, bool hasAudio = true, std::size_t peaks = 0, float level = 0.9f)
    {
        VideoEditorClip made;
        made.id = Uuid::random();
        made.url = path;
        made.sourceDuration = 2;
        made.hasAudio = hasAudio;
        made.includesAudio = hasAudio;
        made.trackID = track.id;
        made.waveformPeaks.assign(peaks, level);
        // Called once the source length is set.
        made.rebuildTimeMap();
        return made;
    }

    const VideoEditorClip& clipAt(std::size_t index) const { return model.clips.peek().at(index); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::chrono::milliseconds readTime = 1000ms;
    int reads = 0;
    std::vector<std::string> requested;
    std::string unreadable = "/media/unreadable.mov";
    VideoEditorTrack track;
    // Declared last. Its construction calls dependencies(), which needs the clock, and it is
    // destroyed before the fields that the loader reaches through `this`.
    VideoEditorModel model;
};

TEST(VideoEditorWaveforms, OneReadFillsEveryClipOfTheFileWithSoundAndAShortWaveform)
{
    WaveformFixture f;
    f.model.clips = std::vector<VideoEditorClip>{
        f.clip("/media/a.mov"), // the clip the read is for
        f.clip("/media/a.mov", true, 12), // split from it, with a short waveform
        f.clip("/media/a.mov", true, VideoEditorClip::maximumWaveformPeaks), // a full waveform stays
        f.clip("/media/a.mov", false), // no sound: never gets peaks
        f.clip("/media/b.mov"), // another file
    };
    // A selected gap, to show that filling the waveforms also clears that selection.
    f.model.selectedGapBeforeClipID = f.clipAt(1).id;
    const Uuid first = f.clipAt(0).id;
    f.model.startWaveformTask(first, "/media/a.mov");
    EXPECT_TRUE(f.model.hasWaveformTask(first));
    // The sleep ends inside this call and the read finishes with it, so the results can be checked
    // at once.
    f.clock->advance(1s);

    EXPECT_FALSE(f.model.hasWaveformTask(first));
    const std::vector<float> loaded(VideoEditorClip::maximumWaveformPeaks, 0.1f);
    // Both clips hold 0.1, the mark of the first read: one read served them both, and the 12 old
    // peaks of the second were replaced.
    EXPECT_EQ(f.clipAt(0).waveformPeaks, loaded);
    EXPECT_EQ(f.clipAt(1).waveformPeaks, loaded);
    EXPECT_EQ(f.clipAt(2).waveformPeaks, std::vector<float>(VideoEditorClip::maximumWaveformPeaks, 0.9f));
    EXPECT_TRUE(f.clipAt(3).waveformPeaks.empty());
    EXPECT_TRUE(f.clipAt(4).waveformPeaks.empty());
    EXPECT_EQ(f.model.selectedGapBeforeClipID.peek(), std::nullopt);

    // An unreadable file changes nothing and leaves the table.
    f.model.clips.mutate([&](auto& list) { list.push_back(f.clip(f.unreadable)); });
    // The clip just appended is the sixth, at index 5.
    const Uuid broken = f.clipAt(5).id;
    f.model.startWaveformTask(broken, f.unreadable);
    f.clock->advance(1s);
    EXPECT_FALSE(f.model.hasWaveformTask(broken));
    EXPECT_TRUE(f.clipAt(5).waveformPeaks.empty());
}

TEST(VideoEditorWaveforms, ANewReadOrTheClipsRemovalCancelsTheRunningOne)
{
    WaveformFixture f;
    f.model.clips = std::vector<VideoEditorClip>{f.clip("/media/a.mov"), f.clip("/media/a.mov")};
    const Uuid first = f.clipAt(0).id;
    f.model.startWaveformTask(first, "/media/a.mov");
    // Half way through the first read, which is due at 1000 ms. The second one starts now and is
    // due at 1500.
    f.clock->advance(500ms);
    f.model.startWaveformTask(first, "/media/a.mov");
    // Now at 1100 ms: the first read would have ended by this time, the second is still waiting.
    f.clock->advance(600ms);
    EXPECT_TRUE(f.clipAt(0).waveformPeaks.empty()) << "the first read was cancelled and wrote nothing";
    EXPECT_TRUE(f.model.hasWaveformTask(first));
    // Reaches 1500 ms, and 0.2 shows that the peaks come from the second read.
    f.clock->advance(400ms);
    EXPECT_EQ(f.clipAt(0).waveformPeaks, std::vector<float>(VideoEditorClip::maximumWaveformPeaks, 0.2f));

    // Removing the clip stops its read: the other clip of the file gets nothing from it.
    f.model.clips.mutate([&](auto& list) {
        // Emptied in both clips, so that a stray write from the third read would show.
        for (auto& clip : list)
            clip.waveformPeaks.clear();
    });
    f.model.startWaveformTask(first, "/media/a.mov");
    f.model.removeClip(first);
    EXPECT_FALSE(f.model.hasWaveformTask(first));
    f.clock->advance(1s);
    // After the removal, index 0 is the clip that used to be second.
    EXPECT_TRUE(f.clipAt(0).waveformPeaks.empty());
}

TEST(VideoEditorWaveforms, RestoringAProjectReadsShortWaveformsAndSavesOnlyLoadsThatEndAfterIt)
{
    quillfen::testing::TemporaryDirectory folder;
    quillfen::testing::TemporaryDirectory media;
    const std::string sound = media.file("sound.wav");
    const std::string full = media.file("full.wav");
    // Empty files will do, since the fixture's loader does not open them.
    quillfen::testing::writeFile(sound, "");
    quillfen::testing::writeFile(full, "");
    // Declared after the two folders, so the model is gone before they are.
    WaveformFixture f(folder.path());
    f.readTime = 0ms; // the read ends while the project is being restored

    VideoEditorSavedProject project = f.model.savedProjects.peek().front();
    // The saved clips refer to the fixture's track by its id, so the project has to contain that
    // track.
    project.tracks = std::vector<VideoEditorTrack>{f.track};
    project.clips = {
        f.model.savedClip(f.clip(sound)), f.model.savedClip(f.clip(full, true, VideoEditorClip::maximumWaveformPeaks))};
    f.model.restoreProject(project);
    EXPECT_EQ(f.requested, std::vector<std::string>{sound}) << "only the short waveform is read";
    EXPECT_EQ(f.clipAt(0).waveformPeaks, std::vector<float>(VideoEditorClip::maximumWaveformPeaks, 0.1f));
    // Gives a delayed save the time to happen, so that its absence means something.
    f.clock->advance(1s);
    // Reads the file anew at each call, so it shows what is stored at that moment.
    const auto stored = [&] { return quillfen::testing::readFile(folder.file("projects.json")); };
    EXPECT_EQ(stored().find("waveformPeaks"), std::string::npos) << "a read during the restore saves nothing";

    // A read that ends after the restore saves the project.
    f.readTime = 1000ms;
    // Emptied, so that the clip counts as short again and the next read has something to fill.
    f.model.clips.mutate([&](auto& list) { list[0].waveformPeaks.clear(); });
    f.model.startWaveformTask(f.clipAt(0).id, sound);
    f.clock->advance(1s);
    EXPECT_EQ(f.clipAt(0).waveformPeaks, std::vector<float>(VideoEditorClip::maximumWaveformPeaks, 0.2f));
    // The peaks are in the clip already; this further second is for the save that follows them.
    f.clock->advance(1s);
    EXPECT_NE(stored().find("waveformPeaks"), std::string::npos);
}

} // namespace
