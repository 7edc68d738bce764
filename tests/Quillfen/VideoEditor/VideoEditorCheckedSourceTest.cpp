// A file the user picked for the assistant stays the file the editor reads after its import: another
// file put at its place afterwards is not what the program's own render and export engines read.
#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIControl.h"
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

} // namespace quillfen::videoeditor_checked_source_test
