/*
 * Imports real files into a video editor model and compares the resulting clips, tracks and
 * feedback with ffprobe's answers or fixed expectations. The sample files are made once and shared
 * by the suite, while each test gets its own folder, clock and model, so no clips carry over. The
 * tests read the model's state only after the import helper has seen importing end.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Video/VideoMedia.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestPictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quillfen {
namespace {

// Files made with Debian's ffmpeg, imported through the system's media layer.
class VideoEditorMediaImport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_media = std::make_unique<testing::TemporaryDirectory>();
        testing::makeTestMediaFiles(*s_media);
        // Three different ways to be unusable: plain text, a file of zero bytes (opening the
        // stream is enough to create it), and a header that announces a 100000 by 100000 picture
        // with no frame after it.
        std::ofstream(s_media->file("notes.txt")) << "Not a movie at all.\n";
        std::ofstream(s_media->file("empty.mov"));
        std::ofstream(s_media->file("huge.y4m")) << "YUV4MPEG2 W100000 H100000 F25:1 Ip A1:1 C420jpeg\n";
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
        testing::writeHeifPicture(picture, s_media->file("photo.avif"));
    }
    static void TearDownTestSuite() { s_media.reset(); }

    void SetUp() override
    {
        testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
        model = std::make_unique<VideoEditorModel>(
            folder.file("Video Editor"), VideoEditorModel::Dependencies{clock, makeSystemVideoMedia(), nullptr});
    }

    // The import finishes through the event loop, so events have to run until isImporting turns
    // false; reading the clips straight after importMedia could find them not yet added. This
    // relies on the flag being set by the time importMedia returns.
    void import(const std::vector<std::string>& names)
    {
        std::vector<std::string> paths;
        for (const auto& name : names)
            paths.push_back(s_media->file(name));
        model->importMedia(paths, std::nullopt);
        testing::runEventsWhile([&] { return model->isImporting.peek(); });
    }

    static std::unique_ptr<testing::TemporaryDirectory> s_media;
    // Declared ahead of the model because members are destroyed in reverse order: the model goes
    // first, while the folder it was given still exists.
    testing::TemporaryDirectory folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<VideoEditorModel> model;
};

std::unique_ptr<testing::TemporaryDirectory> VideoEditorMediaImport::s_media;

TEST_F(VideoEditorMediaImport, MoviesAndSoundsAgreeWithFfprobe)
{
    const std::vector<std::string> names = {"h264.mp4", "hevc.mp4", "vp9.webm", "rotated.mp4", "tone.mp3", "tone.wav"};
    import(names);
    // Has to stop the test on a mismatch, since the loop pairs clips with names by index; the
    // model's feedback is printed to show which file was turned down.
    ASSERT_EQ(model->clips.peek().size(), names.size()) << model->feedback.peek().value_or("");
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const auto& clip = model->clips.peek()[i];
        const testing::ProbeAnswer expected = testing::ffprobe(s_media->file(names[i]));
        EXPECT_EQ(clip.title, std::filesystem::path(names[i]).stem().string());
        EXPECT_EQ(clip.kind, expected.videoStreams > 0 ? VideoEditorMediaKind::video : VideoEditorMediaKind::audio);
        EXPECT_EQ(clip.hasAudio, expected.audioStreams > 0);
        EXPECT_NEAR(clip.sourceDuration, expected.duration, 0.05);
        // The first track takes the video clips and the second the audio ones, so tone.mp3 is
        // expected on track 1 even though it is imported after four movies.
        const auto& track = model->tracks.peek()[clip.kind == VideoEditorMediaKind::video ? 0 : 1];
        EXPECT_EQ(clip.trackID, track.id);
    }
    EXPECT_EQ(model->feedback.peek(), std::nullopt);
}

TEST_F(VideoEditorMediaImport, ImagesBecomeFiveSecondMoviesInTheStillsFolder)
{
    import({"picture.png", "picture.jpg"});
    ASSERT_EQ(model->clips.peek().size(), 2u) << model->feedback.peek().value_or("");
    for (const auto& clip : model->clips.peek()) {
        ASSERT_TRUE(clip.renderedURL);
        EXPECT_EQ(std::filesystem::path(*clip.renderedURL).parent_path(), folder.file("Video Editor/Stills"));
        const testing::ProbeAnswer movie = testing::ffprobe(*clip.renderedURL);
        EXPECT_NEAR(movie.duration, 5, 0.05);
        EXPECT_EQ(movie.videoStreams, 1);
        EXPECT_EQ(movie.audioStreams, 0);
        // The clip carries exactly 5, while the length probed from the encoded movie is only held
        // to within 0.05 s.
        EXPECT_EQ(clip.sourceDuration, 5);
        EXPECT_FALSE(clip.hasAudio);
    }
}

TEST_F(VideoEditorMediaImport, FilesThatAreNoUsableMediaChangeNothing)
{
    for (const char* name : {"notes.txt", "empty.mov", "huge.y4m"}) {
        SCOPED_TRACE(name);
        // Taken anew on each pass, as one model serves all three files. The file name in the
        // expected message also proves that the feedback belongs to this pass and is not left from
        // the one before.
        const auto before = model->savedProjects.peek();
        import({name});
        EXPECT_TRUE(model->clips.peek().empty());
        ASSERT_TRUE(model->feedback.peek().has_value());
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" check that leaves the reason itself open.
        EXPECT_EQ(model->feedback.peek()->rfind("Could not add " + std::string(name) + ": ", 0), 0u)
            << *model->feedback.peek();
        EXPECT_EQ(model->savedProjects.peek(), before);
        EXPECT_EQ(model->canUndo.peek(), false);
    }
}

// Several files chosen at once: an AVIF picture joins as a still like the others, and the one file that is
// no media is named with the reason, while the rest of the batch is added.
TEST_F(VideoEditorMediaImport, AnAvifAmongSeveralFilesIsAddedAndARefusedOneIsNamed)
{
    import({"picture.png", "photo.avif", "notes.txt", "tone.wav"});
    const auto& clips = model->clips.peek();
    ASSERT_EQ(clips.size(), 3u) << model->feedback.peek().value_or("");
    EXPECT_EQ(clips[0].title, "picture");
    EXPECT_EQ(clips[1].title, "photo");
    ASSERT_TRUE(clips[1].renderedURL);
    EXPECT_EQ(clips[1].kind, VideoEditorMediaKind::video);
    EXPECT_NEAR(testing::ffprobe(*clips[1].renderedURL).duration, 5, 0.05);
    // The refused notes.txt stood before this file, yet leaves no gap: the clips keep the order of
    // the accepted files.
    EXPECT_EQ(clips[2].title, "tone");
    ASSERT_TRUE(model->feedback.peek().has_value());
    EXPECT_EQ(model->feedback.peek()->rfind("Could not add notes.txt: ", 0), 0u) << *model->feedback.peek();
    // Longer than the bare prefix, so some reason follows the name.
    EXPECT_GT(model->feedback.peek()->size(), std::string("Could not add notes.txt: ").size());
}

} // namespace
} // namespace quillfen
