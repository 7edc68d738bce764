// The assistant looks at the edited timeline as one contact sheet: frames drawn by the render engine
// from the preview's composition, written into the AI workspace's "Inspections" folder with the user's
// consent, and named in the reply's attachment line.

#include "Quillfen/Foundation/SettingsStore.h"
#include "tests/Quillfen/VideoEditor/VideoEditorAITestSupport.h"
#include "tests/Quillfen/VideoEditor/VideoEditorProgramEditor.h"
#include "tests/support/FakeAIVideoInspectionPrompter.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <filesystem>
#include <fstream>
#include <regex>

namespace quillfen::testing {
namespace {

const std::string inspectionSheetText = "). The bottom panel is the audio waveform; green lines are detected beats.";

// The program's editor with its two-second clip, red then blue; the sheets go into `workspace`.
class VideoEditorAIInspection : public ::testing::Test {
protected:
    VideoEditorAIInspection()
    {
        editor->timelineExtent = editor->timelineContentEnd();
        registerVideoEditorAIControl(registry, *editor, {}, {nullptr, &consent, workspace.path()});
    }

    std::string inspect(const std::string& json = "{}")
    {
        prompter->choices = {AIVideoInspectionChoice::allowOnce};
        return runVideoEditorAICommand(
            registry, *clock, "inspect_timeline", json, AIAppControlContext::Route::chat, progress);
    }

    std::vector<std::filesystem::path> inspections() const
    {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(workspace.file("Inspections"), error))
            files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }

    ProgramEditor program;
    std::unique_ptr<VideoEditorModel>& editor = program.model;
    std::shared_ptr<ManualClock>& clock = program.clock;
    TemporaryDirectory workspace;
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<FakeAIVideoInspectionPrompter> prompter = std::make_shared<FakeAIVideoInspectionPrompter>();
    AIVideoInspectionPermissionBroker consent{defaults.get(), "aiVideoInspectionAlwaysAllowed", prompter};
    AIAppControlRegistry registry;
    std::vector<std::string> progress;
};

bool looksLike(QRgb pixel, std::uint32_t expected)
{
    const auto close = [](int a, int b) { return std::abs(a - b) < 48; };
    return close(qRed(pixel), qRed(expected)) && close(qGreen(pixel), qGreen(expected))
        && close(qBlue(pixel), qBlue(expected));
}

TEST_F(VideoEditorAIInspection, TheSheetShowsTheEditedFramesAtTheAskedTimesAndIsAttached)
{
    const std::string reply = inspect(R"({"times": [1.5, 0.5, 1.5, 40]})");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(reply, match,
        std::regex(
            R"(Visual inspection sheet created \((.*)\)\. .*\nHALVANE_VISUAL_ATTACHMENT:(Inspections/video-timeline-[0-9a-f-]{36}\.jpg))")))
        << reply;
    // Repeats are dropped and a time past the end is held at the end.
    EXPECT_EQ(match[1].str(), "frame 1=0.50s, frame 2=1.50s, frame 3=2.00s");
    EXPECT_NE(reply.find(inspectionSheetText + "\n"), std::string::npos) << "no analysis text without sound";
    EXPECT_EQ(prompter->reasons,
        std::vector<std::string>{"AI Chat requested visual context for the current edited timeline."});
    EXPECT_EQ(progress.back(), "Rendering 3 edited timeline frames and waveform\u2026");

    const QImage sheet(QString::fromStdString(workspace.file(match[2].str())));
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.size(), QSize(1440, 990));
    // Top row: the frame at 0.5 s is red, at 1.5 s blue; at the very end no clip shows any more.
    EXPECT_TRUE(looksLike(sheet.pixel(240, 202), programRed)) << std::hex << sheet.pixel(240, 202);
    EXPECT_TRUE(looksLike(sheet.pixel(720, 202), programBlue)) << std::hex << sheet.pixel(720, 202);
    EXPECT_TRUE(looksLike(sheet.pixel(1200, 202), 0xff000000)) << std::hex << sheet.pixel(1200, 202);
    // The empty bottom row stays the sheet's dark grey, the sound strip its lighter grey.
    EXPECT_LT(qGray(sheet.pixel(240, 600)), 16);
    EXPECT_TRUE(looksLike(sheet.pixel(720, 900), 0xff141414)) << std::hex << sheet.pixel(720, 900);
}

// The preview leaves its titles to the viewer; the sheet, which has none, shows them in its frames.
TEST_F(VideoEditorAIInspection, TheSheetShowsTheTitlesOfTheTimeline)
{
    const auto yellowPixels = [](const QImage& sheet, const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                count += looksLike(sheet.pixel(x, y), 0xffffee00) ? 1 : 0;
        }
        return count;
    };
    const auto sheetOf = [&](const std::string& reply) {
        const std::size_t at = reply.find("Inspections/");
        EXPECT_NE(at, std::string::npos) << reply;
        return QImage(QString::fromStdString(workspace.file(reply.substr(at))));
    };
    // The first cell of the top row, where the frame at 0.5 s is drawn.
    const QRect firstFrame(0, 0, 480, 405);
    const QImage without = sheetOf(inspect(R"({"times": [0.5]})"));
    ASSERT_FALSE(without.isNull());
    EXPECT_EQ(yellowPixels(without, firstFrame), 0) << "a red frame with no title has no yellow";

    VideoEditorTextClip title;
    title.id = Uuid::random();
    title.text = "HARBOUR";
    title.duration = 2;
    title.fontName = "DejaVu Sans";
    title.fontSize = 260;
    title.dropShadow = false;
    title.colorHex = "#FFEE00";
    title.position = {0.5, 0.5};
    editor->textClips = std::vector<VideoEditorTextClip>{title};
    const QImage with = sheetOf(inspect(R"({"times": [0.5]})"));
    ASSERT_FALSE(with.isNull());
    EXPECT_GT(yellowPixels(with, firstFrame), 400) << "the title is not in the frame the assistant sees";
}

TEST_F(VideoEditorAIInspection, TheFrameCountIsHeldWithinOneToSix)
{
    // Without times: the start, the quarters and just before the end of the two seconds.
    for (const auto& [json, expected] : std::vector<std::pair<std::string, std::string>>{
             {"{}", "frame 1=0.00s, frame 2=0.50s, frame 3=1.00s, frame 4=1.50s, frame 5=1.96s"},
             {R"({"count": 9})", "frame 1=0.00s, frame 2=0.50s, frame 3=1.00s, frame 4=1.50s, frame 5=1.96s"},
             {R"({"count": 0})", "frame 1=0.00s"},
             {R"({"count": 1, "times": [0.25, 1.25]})", "frame 1=0.25s"},
         }) {
        SCOPED_TRACE(json);
        const std::string reply = inspect(json);
        EXPECT_TRUE(reply.starts_with("Visual inspection sheet created (" + expected + inspectionSheetText)) << reply;
    }
}

TEST_F(VideoEditorAIInspection, RefusalsWriteNoSheet)
{
    struct Case {
        std::string name;
        std::string json;
        bool allowed;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"consent refused", "{}", false, "error: Media-file access was not allowed."},
        {"reason not text", R"({"reason": 3})", true, "error: Invalid app action: 'reason' must be a string"},
        {"a time that is text", R"({"times": [1, "two"]})", true,
            "error: Invalid app action: 'time' must be a finite number"},
        {"times as one number", R"({"times": 1})", true, "error: Invalid app action: 'times' must be an array"},
        {"count not whole", R"({"count": 1.5})", true, "error: Invalid app action: 'count' must be an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter->choices = {c.allowed ? AIVideoInspectionChoice::allowOnce : AIVideoInspectionChoice::deny};
        EXPECT_EQ(runVideoEditorAICommand(
                      registry, *clock, "inspect_timeline", c.json, AIAppControlContext::Route::chat, progress),
            c.expected);
        EXPECT_TRUE(inspections().empty());
    }

    // An empty timeline is refused before the user is asked.
    const std::size_t asked = prompter->reasons.size();
    editor->clips = std::vector<VideoEditorClip>{};
    EXPECT_EQ(inspect(), "error: The video timeline is empty or still preparing.");
    EXPECT_EQ(prompter->reasons.size(), asked);
}

TEST_F(VideoEditorAIInspection, OnlyTheNineteenNewestEarlierSheetsAreKept)
{
    const std::filesystem::path folder = workspace.file("Inspections");
    std::filesystem::create_directories(folder);
    const auto now = std::filesystem::file_time_type::clock::now();
    const auto write = [&](const std::string& name, int ageInMinutes) {
        std::ofstream(folder / name) << "x";
        std::filesystem::last_write_time(folder / name, now - std::chrono::minutes(ageInMinutes));
    };
    // 25 earlier sheets, the oldest with its extension in capitals, and files that are no sheets.
    for (int age = 1; age <= 24; ++age)
        write("video-timeline-" + std::to_string(age) + ".jpg", age);
    write("video-timeline-old.JPG", 100);
    write("video-timeline-notes.txt", 200);
    write("picture.png", 300);

    ASSERT_TRUE(inspect().starts_with("Visual inspection sheet created")) << "the sheet is written";
    std::vector<std::string> names;
    for (const auto& file : inspections())
        names.push_back(file.string());
    EXPECT_EQ(names.size(), 22u);
    for (int age = 1; age <= 19; ++age)
        EXPECT_NE(std::find(names.begin(), names.end(), "video-timeline-" + std::to_string(age) + ".jpg"), names.end())
            << age;
    for (const std::string gone : {"video-timeline-20.jpg", "video-timeline-24.jpg", "video-timeline-old.JPG"})
        EXPECT_EQ(std::find(names.begin(), names.end(), gone), names.end()) << gone;
    for (const std::string kept : {"video-timeline-notes.txt", "picture.png"})
        EXPECT_NE(std::find(names.begin(), names.end(), kept), names.end()) << kept;
}

// The program quits while the sheet is drawn: the drawing, on its worker, reads nothing of the editor
// once it is gone (its live crop state included), and the command ends.
TEST_F(VideoEditorAIInspection, TheEditorMayGoWhileTheSheetIsDrawn)
{
    const Uuid clip = editor->clips.peek().front().id;
    VideoEditorPreviewCropState::Crop zoomed;
    zoomed.scale = 2;
    editor->previewCropState.set(clip, zoomed);
    prompter->choices = {AIVideoInspectionChoice::allowOnce};
    const auto inspecting = startVideoEditorAICommand(registry, "inspect_timeline", "{}");
    ASSERT_FALSE(inspecting->done());
    editor.reset();
    const std::string outcome = finishVideoEditorAICommand(*inspecting, *clock);
    // A sheet finished before the editor went is kept whole; otherwise none is left.
    if (outcome.starts_with("Visual inspection sheet created"))
        EXPECT_EQ(inspections().size(), 1u);
    else {
        EXPECT_EQ(outcome, "error: The video editor was closed.");
        EXPECT_TRUE(inspections().empty());
    }
}

} // namespace
} // namespace quillfen::testing
