// The assistant makes a video from the user's files through the chat session: a scripted model behind
// a loopback provider imports two generated movies through the media-file broker, cuts them to the
// beat, adds a title and a keyframed crop, looks at the contact sheet (sent to it in the next request),
// exports, and checks playback, on the program's own render and export engines. The exported file is
// read back with ffprobe.
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChatWindow/AIChatComposer.h"
#include "Quillfen/AIControl/AIAppControlRouter.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIControl.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"
#include "Quillfen/VideoEditor/Inspection/AIVideoInspectionPermissionBroker.h"
#include "Quillfen/VideoEditor/Inspection/InspectionContactSheet.h"
#include "platform/Video/VideoMedia.h"
#include "tests/Quillfen/VideoEditor/VideoEditorAIChatSupport.h"
#include "tests/Quillfen/VideoEditor/VideoEditorProgramEditor.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/FakeAIVideoInspectionPrompter.h"
#include "tests/support/ShownAppModules.h"

#include <QImage>

#include <regex>
#include <set>

namespace quillfen::videoeditor_ai_chat_import_export_test {

using json = nlohmann::json;
using namespace testing::videoeditor_ai_chat;
using testing::RecordedHttpRequest;

// The last match of `pattern`'s first group among the request's texts ("" when none).
std::string lastMatch(const RecordedHttpRequest& request, const std::regex& pattern)
{
    std::string found;
    for (const std::string& text : requestTexts(request))
        for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end; ++match)
            found = (*match)[1];
    return found;
}

// How many of the image's pixels (on a coarse grid) differ from its first one.
int differingSamples(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    int differing = 0;
    for (int y = 0; y < image.height(); y += 10)
        for (int x = 0; x < image.width(); x += 10)
            differing += image.pixel(x, y) != first ? 1 : 0;
    return differing;
}

TEST(VideoEditorAIChatImportExport, AScriptedModelImportsCutsTitlesCropsLooksExportsAndChecksPlayback)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    testing::TemporaryDirectory folder;
    testing::TemporaryDirectory workspace;
    const std::string firstFile = std::filesystem::canonical(writeClickMovie(folder, "first.mp4", 1.4)).string();
    const std::string secondFile = std::filesystem::canonical(writeClickMovie(folder, "second.mp4", 1.5)).string();

    // The program's editor on the machine's media layer and clock, with an empty project.
    const std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    VideoEditorPreviewFrames frames;
    std::shared_ptr<VideoEditorRenderEngine> engine;
    std::unique_ptr<VideoEditorModel> model
        = testing::makeProgramEditorModel(std::make_shared<SystemClock>(), media, frames, engine);
    VideoEditorModel& editor = *model;

    // The user allows each file once and picks it; allows each look at the timeline once.
    const std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    auto files = std::make_shared<testing::FakeAIMediaAccessPrompter>();
    files->choices = {AIMediaAccessChoice::allowOnce, AIMediaAccessChoice::allowOnce};
    files->files = {firstFile, secondFile};
    AIFileAccessBroker broker{defaults.get(), files};
    auto looks = std::make_shared<testing::FakeAIVideoInspectionPrompter>();
    looks->choices = {AIVideoInspectionChoice::allowOnce, AIVideoInspectionChoice::allowOnce};
    AIVideoInspectionPermissionBroker consent{defaults.get(), "aiVideoInspectionAlwaysAllowed", looks};

    AIAppControlRegistry registry;
    registerVideoEditorAIControl(registry, editor, {}, {&broker, &consent, workspace.path()});
    testing::ShownModules shown;
    AIAppControlRouter router(shown, registry);

    // The model answers each request from what it holds: the token and the clip id it was given.
    const std::regex token("Token: ([0-9A-Fa-f-]{36})");
    const std::regex selected("Selected clip: ([0-9A-Fa-f-]{36})");
    std::string firstClip;
    using Step = std::function<std::string(const RecordedHttpRequest&)>;
    const auto call = [](std::string command, json arguments) -> Step {
        return [=](const RecordedHttpRequest&) { return controlCall(command, arguments); };
    };
    const auto redeem = [&](const RecordedHttpRequest& request) {
        return controlCall("import_authorized", {{"token", lastMatch(request, token)}});
    };
    const auto cropFirst = [&](json arguments) -> Step {
        return [&firstClip, arguments](const RecordedHttpRequest&) mutable {
            arguments["id"] = firstClip;
            return controlCall("crop", arguments);
        };
    };
    const std::vector<Step> script{
        call("authorize_import", {{"reason", "Import the first clip."}}),
        redeem,
        [&](const RecordedHttpRequest& request) {
            firstClip = lastMatch(request, selected);
            return controlCall("authorize_import", {{"reason", "Import the second clip."}});
        },
        redeem,
        [&](const RecordedHttpRequest&) {
            return controlCall("align_to_beats", {{"bpm", 120}, {"audio_id", firstClip}});
        },
        call("add_text", {{"text", "Summer"}, {"color", "#ffcc00"}, {"y", 0.8}}),
        cropFirst({{"scale", 2}, {"time", 0.25}, {"x", 0.2}, {"y", 0.1}}),
        cropFirst({{"time", 1}, {"x", -0.3}, {"easing", "eased"}}),
        call("inspect_timeline", {{"count", 4}, {"reason", "Check the cut."}}),
        call("export", {{"resolution", "720p"}, {"filename", "Summer cut"}}),
        call("preview_and_inspect", {{"seconds", 0.5}}),
        [](const RecordedHttpRequest&) { return std::string("Summer cut is exported and plays."); },
    };
    testing::LoopbackHttpPeer provider;
    ASSERT_TRUE(provider.listening());
    ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, provider.baseUrl()).ok());
    std::size_t answered = 0;
    provider.setHandler([&](const RecordedHttpRequest& request) {
        const Step& step = script.at(std::min(answered++, script.size() - 1));
        return testing::PeerResponse{200, {}, openAIText(step(request))};
    });

    const auto chat = openChatSession(workspace.path());
    AIChatSessionModel& session = *chat;
    sendChatTurn(
        session, "Make a summer cut of my two clips on the beat, with a title and a pan, and export it.", router);

    EXPECT_FALSE(session.errorMessage.peek()) << session.errorMessage.peek().value_or("");
    const auto& requests = provider.requests();
    // The long conversation may be compacted after the turn, with a request of its own.
    ASSERT_GE(requests.size(), script.size());
    EXPECT_EQ(session.messages.peek().back().text, "Summer cut is exported and plays.");
    EXPECT_EQ(files->reasons, (std::vector<std::string>{"Import the first clip.", "Import the second clip."}));

    // The project as the calls left it: the two movies, the first cut to the beat and panned, a title.
    const auto& clips = editor.clips.peek();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].id.toString(), firstClip);
    EXPECT_EQ(clips[0].url, firstFile);
    EXPECT_EQ(clips[1].url, secondFile);
    EXPECT_DOUBLE_EQ(clips[0].cropScale, 2);
    ASSERT_EQ(clips[0].animation.pan.size(), 2u);
    const auto& pan = clips[0].animation.pan;
    ASSERT_EQ(editor.textClips.peek().size(), 1u);
    const VideoEditorTextClip title = editor.textClips.peek()[0];
    EXPECT_FALSE(editor.isPlaying.peek()) << "the playback check pauses";

    // Each call's result, as the model read it in the request after it.
    const std::string cut = twoDecimals(clips[0].timelineDuration());
    const std::vector<std::string> results{
        "Media access authorized. Token: ",
        ". File: first.mp4. Access: this selected file only. Use videoEditor import_authorized with this token.",
        "Imported first.mp4. Selected clip: " + firstClip + "; kind: video; duration: 1.40 seconds.",
        ". File: second.mp4. Access: this selected file only. Use videoEditor import_authorized with this token.",
        "Imported second.mp4. Selected clip: " + clips[1].id.toString()
            + "; kind: video; duration: " + twoDecimals(clips[1].timelineDuration()) + " seconds.",
        "Aligned 1 video transition(s) to the beat using first.",
        ". Changes: " + firstClip + ": 1.40s \u2192 " + cut + "s.",
        "Added text clip " + title.id.toString()
            + ": Summer; timeline 0.00 seconds; position x 0.50, y 0.80; font System 72.00 pt; linked video none.",
        "Set crop pan keyframe " + pan[0].id.toString() + ". Scale remains clip-wide.",
        "Set crop pan keyframe " + pan[1].id.toString() + ". Scale remains clip-wide.",
        "Visual inspection sheet created (frame 1=",
        "Video exported: AI Workspace/Exports/Summer cut.mp4.",
    };
    const std::vector<std::size_t> readIn{1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10};
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_TRUE(requestHolds(requests[readIn[i]], results[i])) << results[i];
    EXPECT_NE(cut, "1.40") << "the cut moved to the beat";
    EXPECT_TRUE(requestHolds(requests[11], "Visual inspection sheet created (frame 1=0.00s"))
        << "the playback check answers with its sheet";

    // Each sheet reached the model with the request after its look (the conversation keeps the earlier
    // one), as the JPEG the editor drew.
    for (const auto& [after, count] : {std::pair<std::size_t, std::size_t>{9, 1}, {11, 2}}) {
        SCOPED_TRACE(after);
        const auto images = requestImages(requests[after]);
        ASSERT_EQ(images.size(), count);
        EXPECT_EQ(images.back().mimeType, "image/jpeg");
        const QImage sheet = QImage::fromData(images.back().data, "JPG");
        ASSERT_FALSE(sheet.isNull());
        EXPECT_EQ(sheet.size(), QSize(inspectionSheetWidth, inspectionSheetHeight));
        EXPECT_GT(differingSamples(sheet), sheet.width() * sheet.height() / 400) << "the sheet is blank";
    }
    EXPECT_EQ(requestImages(requests[10]).size(), 1u) << "no new sheet before the playback check";

    // The exported movie, read back.
    const testing::ProbeAnswer file
        = testing::ffprobe((std::filesystem::path(workspace.path()) / "Exports" / "Summer cut.mp4").string());
    EXPECT_NEAR(file.duration, clips[0].timelineDuration() + clips[1].timelineDuration(), 0.1);
    EXPECT_EQ(file.videoStreams, 1);
    EXPECT_EQ(file.audioStreams, 1);
    EXPECT_EQ(file.width, 1280);
    EXPECT_EQ(file.height, 720);
    AIProviderEndpoints::resetToDefaults();
}

} // namespace quillfen::videoeditor_ai_chat_import_export_test
