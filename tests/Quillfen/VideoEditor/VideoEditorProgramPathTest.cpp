// The editor as the program puts it together: the model, the render engine with its player, and the
// export engine, all on one media layer.

#include "tests/Quillfen/VideoEditor/VideoEditorProgramEditor.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace quillfen;
using namespace std::chrono_literals;

using quillfen::testing::programBlue;
using quillfen::testing::ProgramEditor;
using quillfen::testing::programRed;

TEST(VideoEditorProgramPath, TheRebuiltTimelineIsShownAtThePlayheadAndExportedFrameByFrame)
{
    ProgramEditor editor;
    ASSERT_EQ(editor.model->feedback.peek(), std::nullopt);
    ASSERT_DOUBLE_EQ(editor.model->duration.peek(), 2);

    editor.model->seek(0.5);
    EXPECT_EQ(editor.shownCentre(), programRed);
    editor.model->seek(1.5);
    EXPECT_EQ(editor.shownCentre(), programBlue);

    quillfen::testing::TemporaryDirectory folder;
    const std::string destination = folder.file("timeline.mp4");
    editor.model->exportProject(destination, VideoEditorExportResolution::hd, false);
    ASSERT_TRUE(editor.model->isExporting.peek());
    // A movie without sound: its export ends when the last frame is written.
    quillfen::testing::runEventsWhile([&] {
        editor.clock->advance(100ms);
        return editor.model->isExporting.peek();
    });
    EXPECT_EQ(editor.model->exportResultMessage.peek(), std::optional<std::string>("Video exported."));
    EXPECT_EQ(editor.model->lastExportURL.peek(), std::optional<std::string>(destination));

    const auto written = editor.media->writtenExport(destination);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(written->finished);
    ASSERT_EQ(written->frames.size(), 60u) << "two seconds at 30 frames a second";
    const auto centre = [](const VideoImage& image) { return image.pixel(image.width / 2, image.height / 2); };
    EXPECT_EQ(written->frames[15].image.width, 1280);
    EXPECT_EQ(centre(written->frames[15].image), programRed);
    EXPECT_EQ(centre(written->frames[45].image), programBlue);
}
