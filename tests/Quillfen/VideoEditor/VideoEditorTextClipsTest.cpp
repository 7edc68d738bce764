/*
 * Drives the editor model's title operations and checks the clips, selection, feedback and undo
 * depth they leave behind. Most tests start from a project with one video clip and place titles
 * with addText, which records no undo step, so undoDepth counts only the calls under test.
 * Rebuilds of the engine come with a delay, so tests that count them first move the time on with
 * advance.
 */
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

using namespace quillfen;
using namespace std::chrono_literals;
using quillfen::testing::VideoEditorEditing;

namespace {

// A project of `seconds` with one video clip, built.
struct TitledProject : VideoEditorEditing {
    Uuid video;
    explicit TitledProject(double seconds = 10)
    {
        video = addClip(seconds);
        build();
    }
};

TEST(VideoEditorTextClips, AddingNeedsAVideoAndALength)
{
    // The plain fixture is used because TitledProject always brings a video clip; here the project
    // has sound only.
    VideoEditorEditing f;
    f.addClip(10, VideoEditorMediaKind::audio);
    f.build();
    f.model.addTextClip();
    EXPECT_EQ(f.model.feedback.peek(), "Add a video before adding text.");
    EXPECT_TRUE(f.model.textClips.peek().empty());
    // A refused add must not leave an empty step to undo.
    EXPECT_EQ(f.model.undoDepth(), 0);
}

TEST(VideoEditorTextClips, ANewTitleStartsAtThePlayheadAndLastsUpToFiveSeconds)
{
    // The length is the smaller of 5 s and what is left: at 8 s of 10 that is 2 s. The start is
    // held at least 0.05 s before the end, so a playhead at 9.97 or 10 gives a start of 9.95 and a
    // length of 0.05.
    const struct {
        double project;
        double playhead;
        double start;
        double length;
    } cases[] = {{10, 2, 2, 5}, {10, 8, 8, 2}, {10, 9.97, 9.95, 0.05}, {10, 10, 9.95, 0.05}, {3, 0, 0, 3}};
    for (const auto& c : cases) {
        TitledProject f(c.project);
        // The video is selected first so that the check below can show that adding a title clears
        // the clip selection.
        f.model.selectedClipID = f.video;
        f.model.currentTime = c.playhead;
        f.model.addTextClip();
        ASSERT_EQ(f.model.textClips.peek().size(), 1u);
        const VideoEditorTextClip& title = f.model.textClips.peek()[0];
        EXPECT_NEAR(title.timelineStart, c.start, 1e-9) << c.playhead;
        EXPECT_NEAR(title.duration, c.length, 1e-9) << c.playhead;
        EXPECT_EQ(title.text, "Text");
        EXPECT_DOUBLE_EQ(title.fontSize, 72);
        EXPECT_EQ(f.model.selectedClipID.peek(), std::nullopt);
        EXPECT_EQ(f.model.selectedTextClipID.peek(), title.id);
        EXPECT_EQ(f.model.selectionKind.peek(), VideoEditorSelectionKind::text);
        EXPECT_EQ(f.model.undoDepth(), 1);
    }
}

TEST(VideoEditorTextClips, MovesStayOnTheTimelineAndADragIsOneStep)
{
    TitledProject f;
    const Uuid title = f.addText(3, 2);
    f.model.moveTextClip(title, -4);
    EXPECT_DOUBLE_EQ(f.text(title).timelineStart, 0);
    // The whole title has to fit: 10 s of project less its 2 s gives a latest start of 8.
    f.model.moveTextClip(title, 12);
    EXPECT_DOUBLE_EQ(f.text(title).timelineStart, 8);
    f.model.moveTextClip(title, 5);
    EXPECT_EQ(f.model.undoDepth(), 1);
    EXPECT_EQ(f.model.selectedTextClipID.peek(), title);
    f.advance(1s);
    f.model.moveTextClip(title, 5);
    EXPECT_EQ(f.model.undoDepth(), 1) << "landing on the current start records nothing";
    f.advance(30ms);
    EXPECT_GE(f.engine->videoCompositionBuilds, 1);
    // One undo goes back to 3, the start before the first of the three moves, and not to 8, the
    // start before the last.
    f.model.undo();
    EXPECT_DOUBLE_EQ(f.text(title).timelineStart, 3);
}

TEST(VideoEditorTextClips, AMovedLinkedTitleTakesItsClipAlongAndRebuilds)
{
    TitledProject f(20);
    const Uuid linked = f.addText(3, 2, [&](VideoEditorTextClip& text) { text.linkedClipID = f.video; });
    // Taken after the fixture's own build, so the later comparisons count only the rebuilds caused
    // by the moves.
    const int builds = f.engine->builds;
    f.model.moveTextClip(linked, 5);
    // The title went from 3 to 5, and the clip shifts by the same 2 s from its start at 0.
    EXPECT_EQ(f.clip(f.video).timelineStart, 2.0);
    f.advance(60ms);
    EXPECT_EQ(f.engine->builds, builds + 1);

    const Uuid orphan = f.addText(1, 1, [](VideoEditorTextClip& text) { text.linkedClipID = Uuid::random(); });
    f.model.moveTextClip(orphan, 2);
    f.advance(60ms);
    EXPECT_EQ(f.engine->builds, builds + 2) << "a link to a clip that is gone still rebuilds";
}

TEST(VideoEditorTextClips, ADuplicateFollowsAQuarterSecondLaterWithinTheProject)
{
    TitledProject f;
    // The values are outside the limits on purpose; addText stores them as given, so the
    // corrections seen below come from duplicating.
    const Uuid late = f.addText(9.9, 1, [&](VideoEditorTextClip& text) {
        text.fadeIn = 0.8;
        text.fadeOut = 0.8;
        text.linkedClipID = f.video;
        text.fontSize = 500;
    });
    f.model.duplicateTextClip(late);
    const VideoEditorTextClip copy = f.model.textClips.peek().back();
    EXPECT_NE(copy.id, late);
    // 9.9 + 0.25 = 10.15 would run past the end, so the copy is held at 10 - 1 = 9, ahead of its
    // original.
    EXPECT_DOUBLE_EQ(copy.timelineStart, 9);
    EXPECT_DOUBLE_EQ(copy.fadeIn, 0.8);
    // The fades may not overlap: the fade-in keeps its 0.8 s and the fade-out gets the remaining 1
    // - 0.8 = 0.2 s. The subtraction is not exact in binary, hence the tolerance.
    EXPECT_NEAR(copy.fadeOut, 0.2, 1e-12);
    EXPECT_EQ(copy.linkedClipID, std::nullopt);
    EXPECT_DOUBLE_EQ(copy.fontSize, 180);
    EXPECT_EQ(f.model.selectedTextClipID.peek(), copy.id);

    const Uuid early = f.addText(2, 1);
    f.model.duplicateTextClip(early);
    EXPECT_DOUBLE_EQ(f.model.textClips.peek().back().timelineStart, 2.25);
}

TEST(VideoEditorTextClips, RemovingTheSelectedTitleSelectsTheFirstLeft)
{
    TitledProject f;
    const Uuid a = f.addText(0, 1);
    const Uuid b = f.addText(1, 1);
    f.model.selectedTextClipID = b;
    f.model.removeTextClip(a);
    EXPECT_EQ(f.model.selectedTextClipID.peek(), b);
    f.model.removeTextClip(b);
    EXPECT_EQ(f.model.selectedTextClipID.peek(), std::nullopt);
    // This title is already gone, so the call records nothing and the depth stays at the two real
    // removals.
    f.model.removeTextClip(b);
    EXPECT_EQ(f.model.undoDepth(), 2);

    const Uuid c = f.addText(0, 1);
    const Uuid d = f.addText(1, 1);
    f.model.selectedTextClipID = d;
    f.model.removeTextClip(d);
    EXPECT_EQ(f.model.selectedTextClipID.peek(), c);
}

TEST(VideoEditorTextClips, InterlinkNeedsASelectedVideoClipAndTitle)
{
    TitledProject f;
    const Uuid sound = f.addClip(4, VideoEditorMediaKind::audio);
    // The title starts with a link to no existing clip, which shows further down that interlinking
    // replaces an old link.
    const Uuid title = f.addText(0, 1, [](VideoEditorTextClip& text) { text.linkedClipID = Uuid::random(); });
    f.model.selectedClipID = sound;
    f.model.selectedTextClipID = title;
    // Refused because the selected clip is sound; the second attempt has a video clip but no
    // title. Both leave neither a message nor an undo step.
    f.model.interlinkSelectedClips();
    f.model.selectedClipID = f.video;
    f.model.selectedTextClipID = std::nullopt;
    f.model.interlinkSelectedClips();
    EXPECT_EQ(f.model.undoDepth(), 0);
    EXPECT_EQ(f.model.feedback.peek(), std::nullopt);

    f.model.selectedTextClipID = title;
    f.model.interlinkSelectedClips();
    EXPECT_EQ(f.text(title).linkedClipID, f.video);
    EXPECT_EQ(f.model.feedback.peek(), "Video and text clips interlinked.");
    f.model.unlinkTextClip(title);
    EXPECT_EQ(f.text(title).linkedClipID, std::nullopt);
    EXPECT_EQ(f.model.undoDepth(), 2);
}

TEST(VideoEditorTextClips, SettersLimitTheirValuesAndRecordOnlyChanges)
{
    TitledProject f;
    const Uuid title = f.addText(0, 2);
    f.model.setTextFontSize(10, title);
    EXPECT_DOUBLE_EQ(f.text(title).fontSize, 18);
    f.model.setTextFontSize(500, title);
    EXPECT_DOUBLE_EQ(f.text(title).fontSize, 180);
    f.model.setTextCharacterSpacing(-10, title);
    EXPECT_DOUBLE_EQ(f.text(title).characterSpacing, -5);
    f.model.setTextCharacterSpacing(40, title);
    EXPECT_DOUBLE_EQ(f.text(title).characterSpacing, 30);
    f.model.setTextPosition(-0.2, 1.4, title);
    EXPECT_EQ(f.text(title).position, (VideoEditorTextPosition{0, 1}));
    f.model.setText(std::string(600, 'x'), title);
    EXPECT_EQ(f.text(title).text.size(), 500u);
    const int steps = f.model.undoDepth();
    // Two sizes, two spacings, one position and one text: without a key, each setter call that
    // changes something is its own step, even with no time between them.
    EXPECT_EQ(steps, 6);
    // The size is already 180 after limiting, so nothing changes.
    f.model.setTextFontSize(180, title);
    EXPECT_EQ(f.model.undoDepth(), steps);

    f.model.setTextFadeIn(3, title);
    // A fade can take what the other one leaves of the duration: here 2 - 0 = 2 s, and for the
    // longer title below 4 - 1 = 3 s.
    EXPECT_DOUBLE_EQ(f.text(title).fadeIn, 2);
    EXPECT_DOUBLE_EQ(f.text(title).fadeOut, 0);
    const Uuid longer = f.addText(0, 4, [](VideoEditorTextClip& text) { text.fadeIn = 1; });
    f.model.setTextFadeOut(5, longer);
    EXPECT_DOUBLE_EQ(f.text(longer).fadeIn, 1);
    EXPECT_DOUBLE_EQ(f.text(longer).fadeOut, 3);
    EXPECT_EQ(f.model.selectedTextClipID.peek(), longer);
    EXPECT_EQ(f.model.selectionKind.peek(), VideoEditorSelectionKind::text);
}

TEST(VideoEditorTextClips, TypingMergesUnderItsKey)
{
    TitledProject f;
    const Uuid title = f.addText(0, 2);
    const std::string key = "text:" + title.toString();
    for (const char* typed : {"H", "He", "Hel", "Hell", "Hello"}) {
        // All five edits carry the same key, so they merge into one step although 200 ms pass
        // after each.
        f.model.setText(typed, title, key);
        f.advance(200ms);
    }
    // This change has no key in common with the typing and opens a second step.
    f.model.setTextDropShadow(false, title);
    EXPECT_EQ(f.model.undoDepth(), 2);
    f.model.undo();
    // The first undo took back the shadow; this one takes back all the typing at once, down to the
    // text addText gave the title.
    f.model.undo();
    EXPECT_EQ(f.text(title).text, "Title");
}

} // namespace
