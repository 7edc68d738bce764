/*
 * Tests how the editor model lets imports and exports in: which files join the import queue, when
 * an export request is ignored or refused with a message, and what cancelling does. Each test
 * builds its own fixture, whose model runs on a manual clock, fake media and a fake preview
 * engine. Imports finish through the Qt event loop, so tests run events until the importing flag
 * drops. A composition is built by advancing the clock after a rebuild is scheduled. Export states
 * are set directly on the model's flags.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/FakeVideoEditorPreviewEngine.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <gtest/gtest.h>

using namespace quillfen;
using namespace std::chrono_literals;

namespace {

// An editor with fake media (two movies and a sound) and the fake preview engine.
struct EntryFixture {
    EntryFixture()
    {
        // Has a video track and no sound, while the tone below is the reverse; the import test
        // relies on this to see where a sound lands.
        VideoMediaInfo movie;
        movie.duration = 3;
        movie.videoTracks = 1;
        movie.width = 64;
        movie.height = 48;
        media->addMedia("/media/a.mov", movie);
        media->addMedia("/media/b.mov", movie);
        VideoMediaInfo tone;
        tone.duration = 2;
        tone.audioTracks = 1;
        media->addMedia("/media/c.wav", tone);
    }

    void importAndWait(const std::vector<std::string>& paths, std::optional<Uuid> track = std::nullopt)
    {
        model.importMedia(paths, track);
        // importMedia can return with the import still running, so events are run until the flag
        // falls and the clips can be read.
        quillfen::testing::runEventsWhile([&] { return model.isImporting.peek(); });
    }
    // A project of one 3 s clip of "/media/a.mov", its composition built.
    void buildOneClipComposition()
    {
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.url = "/media/a.mov";
        clip.sourceDuration = 3;
        // Follows the source duration, so that the map is built with the 3 s in place.
        clip.rebuildTimeMap();
        model.clips = std::vector{clip};
        model.scheduleRebuild();
        // The rebuild waits on the clock, and 60 ms is enough for it to run; without this step
        // there would be no composition to export.
        clock->advance(60ms);
    }
    std::vector<std::string> clipFiles() const
    {
        std::vector<std::string> files;
        for (const auto& clip : model.clips.peek())
            files.push_back(clip.url);
        return files;
    }

    // The clock, media and engine are declared before the model, which takes them when it is
    // built.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeVideoMedia> media = std::make_shared<FakeVideoMedia>();
    std::shared_ptr<quillfen::testing::FakeVideoEditorPreviewEngine> engine
        = std::make_shared<quillfen::testing::FakeVideoEditorPreviewEngine>();
    VideoEditorModel model{std::nullopt, {clock, media, engine}};
};

class VideoEditorImportQueue : public ::testing::Test {
protected:
    // Runs before the test body, so the application exists by the time the body builds its fixture
    // and runs events.
    void SetUp() override { quillfen::testing::ensureWidgetApplication("videoeditor_tests", "offscreen"); }
};

TEST_F(VideoEditorImportQueue, FilesAddedWhileAnImportRunsJoinItsQueue)
{
    EntryFixture f;
    // The first file's probe waits until the others are queued: a probe that ended before the import
    // awaited it would finish the whole import within the first call.
    f.media->holdProbes(true);
    f.model.importMedia({"/media/a.mov"}, std::nullopt);
    ASSERT_TRUE(f.model.isImporting.peek());
    // Of these four, the web address is dropped, a.mov is already queued and the second b.mov
    // repeats the first, so one file joins.
    f.model.importMedia(
        {"https://example.invalid/b.mov", "/media/a.mov", "/media/b.mov", "/media/b.mov"}, std::nullopt);
    f.media->holdProbes(false);
    quillfen::testing::runEventsWhile([&] { return f.model.isImporting.peek(); });
    EXPECT_EQ(f.clipFiles(), (std::vector<std::string>{"/media/a.mov", "/media/b.mov"}))
        << "web addresses and files already queued or listed are left out";

    f.importAndWait({"/media/a.mov"});
    EXPECT_EQ(f.clipFiles().size(), 2u) << "a file on the timeline is not imported again";
    f.importAndWait({"/media/c.wav"});
    EXPECT_EQ(f.clipFiles().size(), 3u) << "a finished import leaves the queue ready for the next";
    // No track was named, yet the sound goes to the second track.
    EXPECT_EQ(f.model.clips.peek().back().trackID, f.model.tracks.peek()[1].id);
}

TEST(VideoEditorExportEntry, AnExportThatMayNotStartChangesNothing)
{
    EntryFixture f;
    // Shows that a request was ignored: playback was not paused and no message appeared. The
    // feedback must therefore be empty beforehand.
    const auto refused = [&](const char* when) {
        const int pauses = f.model.pauseCount();
        f.model.exportProject("/exports/a.mp4", VideoEditorExportResolution::fullHD, false);
        EXPECT_EQ(f.model.pauseCount(), pauses) << when;
        EXPECT_EQ(f.model.feedback.peek(), std::nullopt) << when;
    };
    refused("before any composition exists");

    f.buildOneClipComposition();
    ASSERT_NE(f.model.composition(), nullptr);
    // Cleared so that a message from the build cannot be taken for one from the export.
    f.model.feedback = std::nullopt;

    f.model.isRebuilding = true;
    refused("while rebuilding");
    f.model.isRebuilding = false;
    f.model.isExporting = true;
    refused("while exporting");
    f.model.isExporting = false;
}

TEST(VideoEditorExportEntry, WithoutARendererTheExportIsRefusedOpenly)
{
    EntryFixture f;
    f.buildOneClipComposition();
    f.model.lastExportURL = "/exports/earlier.mp4";
    // Playback runs so that the test can see it stop. This request gets past the early checks, so
    // unlike an ignored one it pauses the editor and then reports the refusal.
    f.model.play();

    f.model.exportProject("/exports/a.mp3", VideoEditorExportResolution::fullHD, true, MP3ExportSettings{});
    EXPECT_FALSE(f.model.isPlaying.peek());
    EXPECT_FALSE(f.model.isExporting.peek()) << "nothing is exported";
    // Asserted first, because the next line dereferences the optional.
    ASSERT_TRUE(f.model.feedback.peek());
    EXPECT_NE(f.model.feedback.peek()->find("not available"), std::string::npos);
    EXPECT_EQ(f.model.exportResultMessage.peek(), f.model.feedback.peek());
    EXPECT_EQ(f.model.lastExportURL.peek(), "/exports/earlier.mp4") << "no file was made";
}

TEST(VideoEditorExportEntry, CancellingActsOnlyOnARunningExport)
{
    EntryFixture f;
    f.model.cancelExport();
    EXPECT_FALSE(f.model.exportCancellationRequested());
    EXPECT_EQ(f.model.feedback.peek(), std::nullopt);

    // The flag is raised by hand to stand for a running export; before that, cancelling left
    // neither a request nor a message.
    f.model.isExporting = true;
    f.model.cancelExport();
    EXPECT_TRUE(f.model.exportCancellationRequested());
    EXPECT_EQ(f.model.feedback.peek(), "Cancelling export…");
    EXPECT_TRUE(f.model.isExporting.peek()) << "the export ends in its own time";
}

} // namespace
