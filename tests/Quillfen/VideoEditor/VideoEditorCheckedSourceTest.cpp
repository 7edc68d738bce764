// A file the user picked for the assistant stays the file the editor reads after its import: another
// file put at its place afterwards is not what the program's own render and export engines read.
#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIControl.h"
#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailCache.h"
#include "Quillfen/VideoEditor/Views/VideoEditorCursorWaveform.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineThumbnails.h"
#include "platform/Video/VideoMedia.h"
#include "tests/Quillfen/VideoEditor/VideoEditorAITestSupport.h"
#include "tests/Quillfen/VideoEditor/VideoEditorProgramEditor.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace quillfen::videoeditor_checked_source_test {

using namespace std::chrono_literals;

// Runs the event loop while `condition` holds, `limit` at most.
void runWhile(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s)
{
    QElapsedTimer timer;
    timer.start();
    while (condition() && timer.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One second of a single colour at 160x120.
void writeColourMovie(const std::string& path, const std::string& colour)
{
    const auto [ok, output] = testing::run("ffmpeg -v error -y -f lavfi -i color=c=" + colour
        + ":size=160x120:rate=25:duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + path + "'");
    ASSERT_TRUE(ok) << output;
}

// The red, green and blue of the middle of the frame at `seconds` in the movie at `path`.
std::vector<int> centreColour(const std::string& path, double seconds)
{
    const auto [ok, bytes] = testing::run("ffmpeg -v error -ss " + std::to_string(seconds) + " -i '" + path
        + "' -frames:v 1 -vf crop=16:16,scale=1:1 -f rawvideo -pix_fmt rgb24 -");
    EXPECT_TRUE(ok);
    if (bytes.size() != 3)
        return {};
    return {static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]),
        static_cast<unsigned char>(bytes[2])};
}

TEST(VideoEditorCheckedSource, AFileSwappedInAfterTheImportIsNotWhatTheExportReads)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    testing::TemporaryDirectory folder;
    const std::string picked = std::filesystem::canonical(folder.path()).string() + "/holiday.mp4";
    writeColourMovie(picked, "red");
    writeColourMovie(folder.file("blue.mp4"), "blue");

    const std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    VideoEditorPreviewFrames frames;
    std::shared_ptr<VideoEditorRenderEngine> engine;
    const std::unique_ptr<VideoEditorModel> editor
        = testing::makeProgramEditorModel(std::make_shared<SystemClock>(), media, frames, engine);
    const std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    auto prompter = std::make_shared<testing::FakeAIMediaAccessPrompter>();
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    prompter->files = {picked};
    AIFileAccessBroker broker{defaults.get(), prompter};
    AIAppControlRegistry registry;
    registerVideoEditorAIControl(registry, *editor, {}, {&broker, nullptr, {}});

    ASSERT_TRUE(broker.authorizeMediaImport({}, "videoEditor").ok());
    ASSERT_EQ(broker.grants().size(), 1u);
    const auto imported = testing::startVideoEditorAICommand(
        registry, "import_authorized", R"({"token": ")" + broker.grants().begin()->first.toString() + R"("})");
    runWhile([&] { return !imported->done(); });
    ASSERT_EQ(editor->clips.peek().size(), 1u) << imported->outcome();
    EXPECT_EQ(editor->clips.peek().front().url, picked) << "the clip still names the user's file";

    // Another movie under the picked one's name once the import is done.
    std::filesystem::rename(folder.file("blue.mp4"), picked);
    runWhile([&] { return editor->isRebuilding.peek() || editor->composition() == nullptr; });
    ASSERT_NE(editor->composition(), nullptr);

    const std::string exported = folder.file("out.mp4");
    editor->exportProject(exported, VideoEditorExportResolution::hd, false);
    ASSERT_TRUE(editor->isExporting.peek()) << editor->feedback.peek().value_or("");
    runWhile([&] { return editor->isExporting.peek(); }, 120s);
    ASSERT_FALSE(editor->isExporting.peek());
    EXPECT_EQ(editor->lastExportURL.peek(), std::optional<std::string>(exported))
        << editor->exportResultMessage.peek().value_or("");
    const std::vector<int> colour = centreColour(exported, 0.5);
    ASSERT_EQ(colour.size(), 3u);
    EXPECT_GT(colour[0], 200) << "the checked red movie";
    EXPECT_LT(colour[2], 60) << "not the blue one put in its place";
}

// An open file read through its descriptor's /proc/self/fd path, as the editor reads a checked file.
// `next` opens `path` under the same number and closes the file held before, as a later checked file
// gets the number of one that was closed.
class HeldDescriptor {
public:
    explicit HeldDescriptor(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~HeldDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;

    std::string readPath() const { return "/proc/self/fd/" + std::to_string(m_fd); }
    bool next(const std::string& path)
    {
        const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (opened < 0)
            return false;
        const bool moved = ::dup3(opened, m_fd, O_CLOEXEC) == m_fd; // closes the file held before
        ::close(opened);
        return moved;
    }

private:
    int m_fd;
};

std::vector<int> centre(const QImage& frame)
{
    const QColor colour = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    return {colour.red(), colour.green(), colour.blue()};
}

bool isRed(const std::vector<int>& rgb)
{
    return rgb.size() == 3 && rgb[0] > 200 && rgb[2] < 60;
}

bool isBlue(const std::vector<int>& rgb)
{
    return rgb.size() == 3 && rgb[2] > 200 && rgb[0] < 60;
}

// The frames of `request`, made on the cache's thread.
VideoEditorThumbnailStrip stripNow(VideoEditorThumbnailCache& cache, VideoEditorThumbnailBatch::Request request)
{
    std::optional<VideoEditorThumbnailStrip> strip;
    QCoro::waitFor([&]() -> QCoro::Task<> { strip = co_await cache.strip(request, {}); }());
    return std::move(*strip);
}

// The filmstrips, their cache and the movie it keeps open: frames kept for one checked file, and the
// movie left open for it, are not those of the next checked file that reads through the same descriptor
// number, whether it asks for the same times (kept frames) or others (the open movie), and a filmstrip
// handed on to the later clip lets go of the earlier one's pictures.
TEST(VideoEditorCheckedSource, ThumbnailsOfALaterFileUnderTheSameDescriptorAreItsOwn)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    testing::TemporaryDirectory folder;
    writeColourMovie(folder.file("red.mp4"), "red");
    writeColourMovie(folder.file("blue.mp4"), "blue");
    VideoEditorThumbnailCache cache(makeSystemVideoMedia());
    SystemClock clock;
    VideoEditorTimeMap second;
    second.segments = {{0, 1, 0, 1}};
    second.fullSegments = second.segments;

    HeldDescriptor file(folder.file("red.mp4"));
    const std::string readPath = file.readPath();
    VideoEditorTimelineThumbnails strip(readPath, second, cache, clock);
    strip.resize(72, 40);
    strip.show();
    runWhile([&] { return strip.batchCount() == 0 || strip.batch(0).frames.empty(); }, 20s);
    ASSERT_EQ(strip.batch(0).frames.size(), 1u);
    EXPECT_TRUE(isRed(centre(strip.batch(0).frames.front())));
    EXPECT_EQ(strip.batch(0).request.times, std::vector<double>{0.5});
    // A path of an ordinary file keys as itself.
    EXPECT_EQ(VideoEditorThumbnailCache::key({folder.file("red.mp4"), {0.5}}), folder.file("red.mp4") + "|[0.5]");

    ASSERT_TRUE(file.next(folder.file("blue.mp4")));
    ASSERT_EQ(file.readPath(), readPath);
    for (const double time : {0.5, 0.7}) {
        const VideoEditorThumbnailStrip later = stripNow(cache, {readPath, {time}});
        ASSERT_TRUE(later.ok() && later.value().size() == 1u) << time;
        EXPECT_TRUE(isBlue(centre(later.value().front()))) << "at " << time << " s";
    }
    strip.showClip(readPath, second);
    EXPECT_TRUE(strip.batch(0).frames.empty()) << "nothing of the red movie shows, even for a moment";
    runWhile([&] { return strip.batch(0).frames.empty(); }, 20s);
    ASSERT_EQ(strip.batch(0).frames.size(), 1u);
    EXPECT_TRUE(isBlue(centre(strip.batch(0).frames.front())));
}

// The magnified waveform of a clip that reads a checked file: a later clip whose checked file got the
// same descriptor number reads and shows its own sound, not the fine peaks of the one before.
TEST(VideoEditorCheckedSource, TheCursorWaveformOfALaterFileUnderTheSameDescriptorIsItsOwn)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    testing::TemporaryDirectory folder;
    for (const auto& [name, source] : {std::pair{"loud.wav", "aevalsrc=0.9*sin(440*2*PI*t):s=44100"},
             std::pair{"quiet.wav", "anullsrc=r=44100:cl=mono"}}) {
        const auto [ok, output] = testing::run("ffmpeg -v error -y -f lavfi -i '" + std::string(source) + "'"
            + " -t 12 -ac 1 -c:a pcm_s16le '" + folder.file(name) + "'");
        ASSERT_TRUE(ok) << output;
    }
    HeldDescriptor file(folder.file("loud.wav"));
    const auto clipOf = [&](const std::string& name) {
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.url = folder.file(name);
        clip.kind = VideoEditorMediaKind::audio;
        clip.sourceDuration = 12;
        clip.hasAudio = true;
        clip.includesAudio = true;
        clip.volume = 1;
        clip.timeMap.segments = {{0, 12, 0, 12}};
        clip.timeMap.fullSegments = clip.timeMap.segments;
        // Overview peaks that neither file has: only fine peaks read from the file show 0 or a full tone.
        clip.waveformPeaks.assign(180, 0.5f);
        clip.checkedSource = VideoEditorClip::CheckedSource{file.readPath(), nullptr};
        return clip;
    };
    SystemClock clock;
    VideoEditorCursorWaveform view(clipOf("loud.wav"), 0, 4, Qt::red, clock);
    view.resize(600, 90);
    view.show();
    runWhile([&] { return !view.completedRequest(); }, 10s);
    ASSERT_TRUE(view.completedRequest().has_value());
    EXPECT_GT(view.level(4), 0.8) << "the tone";

    ASSERT_TRUE(file.next(folder.file("quiet.wav")));
    view.setClip(clipOf("quiet.wav"), 0);
    ASSERT_EQ(view.currentRequest().url, view.completedRequest()->url) << "the same descriptor path";
    runWhile([&] { return view.level(4) >= 0.05; }, 10s);
    EXPECT_LT(view.level(4), 0.05) << "silence, not the tone";
}

} // namespace quillfen::videoeditor_checked_source_test
