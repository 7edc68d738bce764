/*
 * Checks the arithmetic between beats, pitches and canvas points without creating a widget. One
 * hand-sized frame serves the drawing, gesture and add-button cases, so expected positions can be
 * worked out on paper. A gesture is computed from the notes, the frame and the press and release
 * points; it yields a selection and a note edit, either of which may be absent.
 */
#include "Quillfen/SynthStudio/Views/SynthPianoRollGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillfen::piano_roll_geometry_test {

// A 4-bar window from beat 0 over pitches 48...71 on a canvas of 354 × 168: 20 points a beat, 7 a row.
SynthPianoRollFrame frameOf(SynthQuantization quantization = {})
{
    SynthPianoRollFrame f;
    f.start = 0;
    f.length = 16;
    f.lowestPitch = 48;
    f.rowCount = 24;
    f.width = 34 + 320;
    f.height = 168;
    f.quantization = quantization;
    return f;
}

SynthTrackNote noteAt(double beat, double duration, int pitch, std::uint32_t id)
{
    return {beat, duration, id, 99, static_cast<std::uint8_t>(pitch), 80, 3, 0};
}

TEST(PianoRollGeometry, NotesAreDrawnAtTheirQuantizedBeatAndAtLeastThreePointsWide)
{
    const auto f = frameOf();
    // At 20 points a beat 0.01 beat is 0.2 points, so the minimum width of 3 takes over. The
    // rectangle fills 5 of the row's 7 points, starting at y 1.
    const auto rect = f.noteRect(noteAt(2, 0.01, 71, 1));
    EXPECT_DOUBLE_EQ(rect.x, 34 + 40);
    EXPECT_DOUBLE_EQ(rect.y, 1) << "the top row holds the highest pitch";
    EXPECT_DOUBLE_EQ(rect.width, 3);
    EXPECT_DOUBLE_EQ(rect.height, 5);

    SynthQuantization quarter{true, SynthQuantizeGrid::quarter, 1.0};
    EXPECT_DOUBLE_EQ(frameOf(quarter).noteRect(noteAt(2.4, 1, 60, 1)).x, 34 + 40) << "drawn where it will play";
}

TEST(PianoRollGeometry, SnappingFollowsTheGridOrThirtySecondsAndIgnoresTheStrength)
{
    struct Case {
        SynthQuantization quantization;
        double beat;
        double snapped;
    };
    // With the grid off the step is 1/32 of a beat: 0.3 × 32 = 9.6 rounds to 10. With it on, 0.3 ×
    // 3 = 0.9 rounds to one third even at strength 0.2.
    const Case cases[] = {
        {{false, SynthQuantizeGrid::quarter, 1.0}, 0.3, 10.0 / 32},
        {{false, SynthQuantizeGrid::quarter, 1.0}, 1.0 / 64, 1.0 / 32}, // halves away from zero
        {{true, SynthQuantizeGrid::triplet, 0.2}, 0.3, 1.0 / 3},
        {{true, SynthQuantizeGrid::eighth, 0.0}, 1.3, 1.5},
        {{true, SynthQuantizeGrid::quarter, 0.5}, 2.5, 3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(synthSnapBeat(c.beat, c.quantization), c.snapped) << c.beat;
}

TEST(PianoRollGeometry, CanvasGesturesSelectMoveResizeOrAdd)
{
    const std::vector<SynthTrackNote> notes{noteAt(4, 2, 60, 1), noteAt(4.5, 1, 60, 2), noteAt(8, 1, 50, 3)};
    // Note 1 spans x 114...154 on row 11 (y 78...84); note 2 spans 124...144 on the same row.
    const auto f = frameOf();
    struct Case {
        const char* what;
        double sx, sy, ex, ey;
        std::optional<std::uint32_t> select;
        std::optional<SynthTrackNote> edit;
    };
    // Expected edits are copies with just the dragged fields changed, so a gesture must carry the
    // other fields over.
    SynthTrackNote moved = notes[0];
    moved.beat = 4 + 10.0 / 32; // 6.2 points = 0.31 beat, snapped to 1/32
    moved.pitch = 58; // 14 points down: two rows
    SynthTrackNote resized = notes[0];
    resized.duration = 3;
    SynthTrackNote shortest = notes[0];
    shortest.duration = 1.0 / 32;
    SynthTrackNote bottom = notes[2];
    bottom.pitch = 0;
    SynthTrackNote top = notes[2];
    top.pitch = 127;
    SynthTrackNote left = notes[2];
    left.beat = 0;
    // The last 8 points of note 1 are x 146 to 154, past the end of note 2, so a press at 150
    // resizes note 1, and 20 points add one beat to its 2. Note 3 starts at x 194, so a press
    // there moves it.
    const Case cases[] = {
        {"a click selects only", 118, 81, 120, 82, 1u, std::nullopt},
        {"the later of overlapping notes wins", 130, 81, 130, 81, 2u, std::nullopt},
        {"a drag moves in time and pitch", 118, 81, 124.2, 95, 1u, moved},
        {"the right 8 points resize", 150, 81, 170, 81, 1u, resized},
        {"never shorter than 1/32", 150, 81, -500, 81, 1u, shortest},
        {"far down stops at 0", 194, 151, 194, 5000, 3u, bottom},
        {"far up stops at 127", 194, 151, 194, -5000, 3u, top},
        {"far left stops at beat 0", 194, 151, -3000, 151, 3u, left},
        {"the key gutter does nothing", 10, 20, 30, 20, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto gesture = synthCanvasGesture(notes, f, c.sx, c.sy, c.ex, c.ey);
        EXPECT_EQ(gesture.select, c.select) << c.what;
        EXPECT_EQ(gesture.edit, c.edit) << c.what;
    }
}

TEST(PianoRollGeometry, ClicksOnEmptyRowsAddOneGridStepAtTheSnappedBeat)
{
    SynthQuantization triplets{false, SynthQuantizeGrid::triplet, 1.0};
    // Beat (200 − 34) / 20 = 8.3 on row 3 (pitch 68); the grid is off, so 8.3 snaps to 1/32.
    auto gesture = synthCanvasGesture({}, frameOf(triplets), 40, 100, 200, 24);
    ASSERT_TRUE(gesture.edit);
    EXPECT_FALSE(gesture.select) << "adding does not change the selection";
    EXPECT_DOUBLE_EQ(gesture.edit->beat, std::round(8.3 * 32) / 32);
    EXPECT_EQ(gesture.edit->pitch, 68) << "the drag's end decides";
    EXPECT_DOUBLE_EQ(gesture.edit->duration, 1.0 / 3) << "one step of the track's grid, also when off";
    EXPECT_EQ(gesture.edit->velocity, 100);
    // No id is assigned at this stage.
    EXPECT_EQ(gesture.edit->id, 0u);
}

TEST(PianoRollGeometry, AddButtonAndFittedRange)
{
    auto f = frameOf();
    f.start = 32;
    // The pitch is the lowest row plus 12: 48 gives 60, and 36 gives 48.
    const auto added = synthAddButtonNote(f);
    EXPECT_EQ(added.pitch, 60);
    EXPECT_DOUBLE_EQ(added.beat, 32);
    EXPECT_DOUBLE_EQ(added.duration, 1);
    f.lowestPitch = 36;
    EXPECT_EQ(synthAddButtonNote(f).pitch, 48) << "drum kit range";

    EXPECT_FALSE(synthFitPitchRange({}, {})) << "nothing to fit keeps the range";
    // The bottom row sits two semitones below the lowest note: 60 − 2 = 58.
    auto range = synthFitPitchRange({noteAt(0, 1, 60, 1), noteAt(1, 1, 64, 2)}, {});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->lowest, 58);
    EXPECT_EQ(range->count, 24) << "at least two octaves";
    // Both arguments are fitted together: the note at 1 pulls the bottom to 0, where the margin
    // alone would give −1, and the 127 sets the top.
    range = synthFitPitchRange({noteAt(0, 1, 1, 1)}, {{0, 20, 127}});
    EXPECT_EQ(range->lowest, 0);
    EXPECT_EQ(range->count, 128) << "never above 127";
}

} // namespace quillfen::piano_roll_geometry_test
