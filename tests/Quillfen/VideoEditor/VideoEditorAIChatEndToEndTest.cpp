// The assistant edits a video through the chat session: a scripted model behind a loopback provider
// answers with control_app calls that cut two generated clips to the beat of their sound, add a title
// and a keyframed crop; each call's result reaches the model in the next request, and every edit is one
// undo step of the editor.
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChatWindow/AIChatComposer.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AIControl/AIAppControlRouter.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIControl.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"
#include "Quillfen/VideoEditor/Model/VideoEditorBeatAnalysis.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/Quillfen/VideoEditor/VideoEditorAIChatSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/FakeVideoEditorPreviewEngine.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ShownAppModules.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillfen::videoeditor_ai_chat_test {

using json = nlohmann::json;
using namespace testing::videoeditor_ai_chat;
using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;

// A clip of a generated movie whose sound clicks at 120 BPM.
VideoEditorClip generatedClip(const testing::TemporaryDirectory& folder, const std::string& name, double seconds)
{
    VideoEditorClip clip = testing::VideoEditorProjectBuilder::makeClip(seconds, {.hasAudio = true});
    clip.url = writeClickMovie(folder, name, seconds);
    clip.title = name;
    clip.includesAudio = true;
    return clip;
}

TEST(VideoEditorAIChat, AScriptedModelCutsToTheBeatAndAddsATitleAndAKeyframedCrop)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    testing::TemporaryDirectory folder;
    testing::TemporaryDirectory workspace;

    // The project: the two generated clips on the video lane, already part of it.
    VideoEditorModel editor(std::nullopt,
        {std::make_shared<SystemClock>(), std::make_shared<FakeVideoMedia>(),
            std::make_shared<testing::FakeVideoEditorPreviewEngine>()});
    const auto tracks = VideoEditorTrack::defaultPair();
    VideoEditorClip first = generatedClip(folder, "first.mp4", 2.9);
    VideoEditorClip second = generatedClip(folder, "second.mp4", 3);
    first.trackID = second.trackID = tracks[0].id;
    editor.isRestoringProject = true;
    editor.tracks = tracks;
    editor.clips = {first, second};
    editor.textClips = std::vector<VideoEditorTextClip>{};
    editor.timelineExtent = editor.timelineContentEnd();
    editor.isRestoringProject = false;
    editor.clearUndoHistory();
    editor.scheduleRebuild();
    ASSERT_TRUE(processEventsUntil([&] { return !editor.isRebuilding.peek() && editor.duration.peek() > 0; }));
    const VideoEditorUndoState original = editor.captureUndoState();

    AIAppControlRegistry registry;
    registerVideoEditorAIControl(registry, editor, {}, {nullptr, nullptr, workspace.path()});
    testing::ShownModules shown;
    AIAppControlRouter router(shown, registry);

    // What the clip's sound holds, as the assistant's analysis will find it.
    const auto analysis = analyzeBeats(first.url, first.timeMap, 0, 0, 0);
    ASSERT_TRUE(analysis.ok() && !analysis.value().transientTimes.empty());
    const double snapped = analysis.value().transientTimes.front() + 2.5;

    const std::string a = first.id.toString();
    const std::vector<std::string> script{
        controlCall("align_to_beats", {{"bpm", 120}}),
        controlCall("add_text", {{"text", "Summer"}, {"color", "#ffcc00"}, {"y", 0.8}}),
        controlCall("crop", {{"id", a}, {"scale", 2}, {"time", 0.5}, {"x", 0.2}, {"y", 0.1}}),
        controlCall("crop", {{"id", a}, {"time", 2}, {"x", -0.3}, {"easing", "eased"}}),
        "The cut is on the beat, with a title and a slow pan.",
    };
    LoopbackHttpPeer provider;
    ASSERT_TRUE(provider.listening());
    ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, provider.baseUrl()).ok());
    std::size_t answered = 0;
    provider.setHandler([&](const RecordedHttpRequest&) {
        return PeerResponse{200, {}, openAIText(script.at(std::min(answered++, script.size() - 1)))};
    });

    const auto chat = openChatSession(workspace.path());
    AIChatSessionModel& session = *chat;
    sendChatTurn(session, "Cut my clips to the beat, title it Summer and pan across the first one.", router);

    EXPECT_FALSE(session.errorMessage.peek()) << session.errorMessage.peek().value_or("");
    ASSERT_EQ(provider.requests().size(), script.size());
    ASSERT_FALSE(session.messages.peek().empty());
    EXPECT_EQ(session.messages.peek().back().text, script.back());

    // The project as the calls left it.
    const auto& clips = editor.clips.peek();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_NEAR(clips[0].timelineDuration(), snapped, 1e-6);
    EXPECT_DOUBLE_EQ(clips[0].cropScale, 2);
    ASSERT_EQ(clips[0].animation.pan.size(), 2u);
    const auto& pan = clips[0].animation.pan;
    EXPECT_DOUBLE_EQ(pan[1].value, -0.3);
    EXPECT_TRUE(pan[1].curve.eased);
    ASSERT_EQ(editor.textClips.peek().size(), 1u);
    const VideoEditorTextClip title = editor.textClips.peek()[0];
    EXPECT_EQ(title.text, "Summer");
    EXPECT_EQ(title.colorHex, "#FFCC00");

    // Each call's result, as the model read it in the request after it.
    const std::vector<std::string> results{
        "Aligned 1 video transition(s) to the beat using first.mp4. Changes: " + a + ": 2.90s \u2192 "
            + twoDecimals(snapped) + "s.",
        "Added text clip " + title.id.toString()
            + ": Summer; timeline 0.00 seconds; position x 0.50, y 0.80; font System 72.00 pt; linked video none.",
        "Set crop pan keyframe " + pan[0].id.toString() + ". Scale remains clip-wide.",
        "Set crop pan keyframe " + pan[1].id.toString() + ". Scale remains clip-wide.",
    };
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_TRUE(requestHolds(provider.requests()[i + 1], results[i])) << results[i];

    // Four edits, four undo steps, back to the project as it was.
    EXPECT_EQ(editor.undoDepth(), 4);
    for (int step = 0; step < 4; ++step)
        editor.undo();
    EXPECT_EQ(editor.captureUndoState(), original);
    AIProviderEndpoints::resetToDefaults();
}

} // namespace quillfen::videoeditor_ai_chat_test
