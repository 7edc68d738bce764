/*
 * Drives the video editor model's caption operations and checks the stored list together with the
 * selection, the burn-in flag, the feedback text and the undo depth. The fixture writes its
 * captions straight into the model, so a test starts with no undo step and the depth counts just
 * the edits it makes. The last test also needs a built project, because it compares the engine's
 * build counters.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorSRT.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillfen;
using namespace std::chrono_literals;
using quillfen::testing::VideoEditorEditing;

namespace {

// Compared with the model's feedback word for word, so a change of wording there must be made here
// too.
constexpr const char* refusal = "Caption timing must be positive and cannot overlap another caption.";

struct CaptionedProject : VideoEditorEditing {
    // Captions at 4-6 s, 6-8 s and 10-12 s.
    CaptionedProject()
    {
        // The first two captions touch at 6 s and the third stands apart after a gap, which gives
        // the tests both a shared boundary and free time to move into.
        model.captions
            = {{Uuid::random(), 4, 6, "one"}, {Uuid::random(), 6, 8, "two"}, {Uuid::random(), 10, 12, "three"}};
    }
    // The index is a position in the current list, so after an edit that re-sorts it the same
    // index can name another caption.
    const VideoEditorCaption& cue(std::size_t index) const { return model.captions.peek().at(index); }
};

TEST(VideoEditorCaptions, AnImportReplacesEveryCaptionSelectsTheFirstAndBurnsThemIn)
{
    CaptionedProject f;
    f.model.burnsCaptions = false;
    const auto old = f.model.captions.peek();
    // The later cue comes first in the data, so finding "First" at index 0 shows that the import
    // sorts by time. The lines end in CRLF, yet the stored text joins its two lines with a bare
    // newline.
    ASSERT_TRUE(f.model.importCaptions("1\r\n00:00:05,000 --> 00:00:06,500\r\nLater\r\n\r\n"
                                       "2\r\n00:00:01,000 --> 00:00:02,000\r\nFirst\r\nline two\r\n"));
    ASSERT_EQ(f.model.captions.peek().size(), 2u);
    EXPECT_EQ(f.cue(0).text, "First\nline two");
    EXPECT_DOUBLE_EQ(f.cue(1).end, 6.5);
    EXPECT_EQ(f.model.selectedCaptionID.peek(), f.cue(0).id);
    EXPECT_TRUE(f.model.burnsCaptions.peek());
    EXPECT_EQ(f.model.undoDepth(), 1);

    // One undo brings back the captions and the burn-in flag together, since the import recorded
    // them as a single step.
    f.model.undo();
    EXPECT_EQ(f.model.captions.peek(), old);
    EXPECT_FALSE(f.model.burnsCaptions.peek());
}

TEST(VideoEditorCaptions, AnImportTheReaderRefusesChangesNothing)
{
    // The overlap case has cues at 1-3 s and 2-4 s, so they share a second. A cue text of 2001
    // characters fails the whole import, whereas updateCaption cuts long text to 2000.
    const struct {
        std::string data;
        VideoEditorSRT::Failure failure;
    } cases[] = {
        {"", VideoEditorSRT::Failure::invalid},
        {"1\n00:00:01,000 -> 00:00:02,000\nNo arrow\n", VideoEditorSRT::Failure::invalid},
        {"1\n00:00:03,000 --> 00:00:02,000\nBackwards\n", VideoEditorSRT::Failure::invalid},
        {"\xC3\x28 not UTF-8", VideoEditorSRT::Failure::invalid},
        {"1\n00:00:01,000 --> 00:00:03,000\nA\n\n2\n00:00:02,000 --> 00:00:04,000\nB\n",
            VideoEditorSRT::Failure::overlap},
        {std::string(2'000'001, 'a'), VideoEditorSRT::Failure::tooLarge},
        {"1\n00:00:01,000 --> 00:00:03,000\n" + std::string(2001, 'x') + "\n", VideoEditorSRT::Failure::tooLarge},
    };
    for (const auto& c : cases) {
        CaptionedProject f;
        // Selecting the second caption and turning burn-in off differs from what a successful
        // import leaves, so a partly applied import would show.
        f.model.selectedCaptionID = f.cue(1).id;
        f.model.burnsCaptions = false;
        const auto old = f.model.captions.peek();
        const auto result = f.model.importCaptions(c.data);
        // The cut to 40 characters keeps the two-megabyte case out of a failure message.
        ASSERT_FALSE(result) << c.data.substr(0, 40);
        EXPECT_EQ(result.error(), c.failure) << c.data.substr(0, 40);
        EXPECT_EQ(f.model.captions.peek(), old);
        EXPECT_EQ(f.model.selectedCaptionID.peek(), f.cue(1).id);
        EXPECT_FALSE(f.model.burnsCaptions.peek());
        EXPECT_EQ(f.model.undoDepth(), 0);
    }
    EXPECT_EQ(VideoEditorSRT::message(VideoEditorSRT::Failure::invalid),
        "Invalid SRT. Use numbered cues with start --> end timestamps and text.");
}

TEST(VideoEditorCaptions, UpdateRefusesBadTimingWithTheMessageAndNoStep)
{
    // Each case retimes caption "one", whose next neighbour starts at 6 s. An end of exactly 6 is
    // allowed and 6.001 is not. The first case repeats the present timing and still records a
    // step.
    const struct {
        const char* name;
        double start;
        double end;
        bool accepted;
    } cases[] = {
        {"touching the next caption", 4, 6, true},
        {"ending where the next starts, moved earlier", 2, 6, true},
        {"overlapping by a millisecond", 4, 6.001, false},
        {"zero length", 0, 0, false},
        {"negative start", -0.5, 1, false},
        {"reversed", 3, 2, false},
        {"NaN end", 1, std::nan(""), false},
        {"overlapping a later caption", 7, 11, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionedProject f;
        VideoEditorCaption edit = f.cue(0);
        edit.start = c.start;
        edit.end = c.end;
        f.model.updateCaption(edit);
        EXPECT_EQ(f.model.undoDepth(), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(f.model.feedback.peek(), std::nullopt);
            EXPECT_DOUBLE_EQ(f.cue(0).start, c.start);
        } else {
            EXPECT_EQ(f.model.feedback.peek(), refusal);
            EXPECT_DOUBLE_EQ(f.cue(0).start, 4);
        }
    }
    CaptionedProject f;
    // The time from 20 to 21 s is free, so the refusal comes from the unknown id, with the same
    // message as bad timing.
    f.model.updateCaption({Uuid::random(), 20, 21, "nobody"});
    EXPECT_EQ(f.model.feedback.peek(), refusal);
}

TEST(VideoEditorCaptions, UpdateKeepsTheListSortedCutsLongTextAndMergesADrag)
{
    CaptionedProject f;
    VideoEditorCaption moved = f.cue(2);
    moved.start = 0;
    moved.end = 1;
    moved.text = std::string(2500, 'a');
    f.model.updateCaption(moved);
    EXPECT_EQ(f.cue(0).id, moved.id);
    EXPECT_EQ(f.cue(0).text.size(), 2000u);
    // The second update follows 100 ms later and joins the first one's step, so a single undo
    // returns the caption to 10 s and not to 0.
    moved.start = 1;
    moved.end = 2;
    f.advance(100ms);
    f.model.updateCaption(moved);
    EXPECT_EQ(f.model.undoDepth(), 1);
    f.model.undo();
    EXPECT_EQ(f.cue(2).id, moved.id);
    EXPECT_DOUBLE_EQ(f.cue(2).start, 10);
}

TEST(VideoEditorCaptions, ShiftingKeepsTheFirstCaptionAtOrAfterZero)
{
    CaptionedProject f;
    // The earliest caption starts at 4 s, so the shift stops at -4: 4 becomes 0 and the last end
    // goes from 12 to 8, with the spacing kept.
    f.model.shiftCaptions(-10);
    EXPECT_DOUBLE_EQ(f.cue(0).start, 0);
    EXPECT_DOUBLE_EQ(f.cue(2).end, 8);
    f.model.shiftCaptions(2);
    EXPECT_DOUBLE_EQ(f.cue(0).start, 2);
    EXPECT_DOUBLE_EQ(f.cue(1).end, 6);
    f.model.shiftCaptions(std::nan(""));
    EXPECT_EQ(f.model.undoDepth(), 2);

    VideoEditorEditing empty;
    empty.model.shiftCaptions(1);
    EXPECT_EQ(empty.model.undoDepth(), 0);
}

TEST(VideoEditorCaptions, DeletingAlwaysClearsTheCaptionSelectionAndBurningIsUndoable)
{
    CaptionedProject f;
    // The selected caption is not the one deleted, yet the selection is still cleared.
    f.model.selectedCaptionID = f.cue(0).id;
    const Uuid gone = f.cue(1).id;
    f.model.deleteCaption(gone);
    EXPECT_EQ(f.model.captions.peek().size(), 2u);
    EXPECT_EQ(f.model.selectedCaptionID.peek(), std::nullopt);

    f.model.setBurnsCaptions(true);
    EXPECT_EQ(f.model.undoDepth(), 1) << "already on";
    f.model.setBurnsCaptions(false);
    EXPECT_EQ(f.model.undoDepth(), 2);
    f.model.undo();
    EXPECT_TRUE(f.model.burnsCaptions.peek());
}

TEST(VideoEditorCaptions, CaptionEditsRefreshOnlyThePicture)
{
    CaptionedProject f;
    f.addClip(20);
    f.build();
    // Taken after the first build, so that a caption edit causing a full rebuild would show as a
    // difference.
    const int builds = f.engine->builds;
    f.model.shiftCaptions(1);
    f.advance(30ms);
    EXPECT_EQ(f.engine->videoCompositionBuilds, 1);
    EXPECT_EQ(f.engine->builds, builds);
    ASSERT_NE(f.engine->lastBuilt->videoComposition, nullptr);
}

} // namespace
