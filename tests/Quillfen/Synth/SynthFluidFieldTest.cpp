/*
 * Steps a small fluid simulation with dates, visual frames and an instrument, and checks the
 * velocities and ripples that come out. The field remembers the last date, the newest note event,
 * the instrument's motion and the living ripples, so the order of the advance calls matters in
 * each test. Ripple placement, grid sampling and the instrument profiles are checked directly,
 * without stepping a field.
 */
#include "Quillfen/Synth/SynthFluidField.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillfen;

namespace synth_fluid_field_test {

// Event ids follow firstID without gaps, so a test can mix events already seen with new ones.
// Pitches climb by a semitone and start again after twelve. A count of 0 still gives a frame with
// energy, which pushes the fluid but throws no ripple.
SynthVisualFrame frameWithEvents(std::uint64_t firstID, int count, int note = 60)
{
    SynthVisualFrame frame;
    frame.energy = 0.6;
    frame.mid = 0.4;
    frame.high = 0.3;
    for (int i = 0; i < count; ++i) {
        frame.noteEvents.push_back({firstID + static_cast<std::uint64_t>(i), note + i % 12, 0.8});
    }
    return frame;
}

bool bordersAreStill(const SynthFluidField& field)
{
    for (int row = 0; row < SynthFluidField::rows; ++row) {
        for (int column = 0; column < SynthFluidField::columns; ++column) {
            const bool border
                = row == 0 || column == 0 || row == SynthFluidField::rows - 1 || column == SynthFluidField::columns - 1;
            const int i = SynthFluidField::index(row, column);
            // The comparison with 0 is exact, so even a tiny leak of motion into a wall cell
            // counts.
            if (border && (field.velocityX()[i] != 0 || field.velocityY()[i] != 0)) {
                return false;
            }
        }
    }
    return true;
}

TEST(SynthFluidField, StepsOncePerDateAndClampsTheStepLength)
{
    SynthFluidField field;
    const SynthVisualFrame frame = frameWithEvents(1, 0);
    field.advance(100, frame, SynthInstrument::aetherGlass);
    // The first step has no earlier date to measure from and lasts 1/30 s, whatever its date is.
    EXPECT_DOUBLE_EQ(field.time(), 1.0 / 30);
    // Plain auto takes a copy, so the comparison below is with the old state and not with the live
    // grid.
    const auto afterFirst = field.velocityX();
    // The same date again, or an earlier one: no step, the state stays.
    field.advance(100, frame, SynthInstrument::aetherGlass);
    field.advance(99, frame, SynthInstrument::aetherGlass);
    EXPECT_DOUBLE_EQ(field.time(), 1.0 / 30);
    EXPECT_EQ(field.velocityX(), afterFirst);
    // A gap of seconds advances the time by 0.05 s only.
    field.advance(104, frame, SynthInstrument::aetherGlass);
    EXPECT_DOUBLE_EQ(field.time(), 1.0 / 30 + 0.05);
    // The field keeps the real date 104, not the shortened time: 104.02 − 104 gives a step of 0.02
    // s, and 0.05 + 0.02 makes the 0.07 expected here.
    field.advance(104.02, frame, SynthInstrument::aetherGlass);
    EXPECT_NEAR(field.time(), 1.0 / 30 + 0.07, 1e-12);
    // The source pushed the interior; the walls stay still.
    EXPECT_NE(field.velocityX()[SynthFluidField::index(12, 12)], 0);
    EXPECT_TRUE(bordersAreStill(field));
}

TEST(SynthFluidField, OnlyNotesAfterTheFirstStepThrowRipplesAndAtMost32AreKept)
{
    SynthFluidField field;
    // The first step only notes the newest id, 12. Notes that were already in the frame when the
    // field started throw nothing.
    field.advance(1, frameWithEvents(10, 3), SynthInstrument::concertPiano);
    EXPECT_TRUE(field.ripples().empty());
    EXPECT_EQ(field.lastNoteEventID(), 12u);
    // The same events again and two new ones: two ripples.
    field.advance(1.03, frameWithEvents(10, 5), SynthInstrument::concertPiano);
    // The frame holds ids 10 to 14 and 12 was the last one seen, so 13 and 14 are new.
    ASSERT_EQ(field.ripples().size(), 2u);
    EXPECT_EQ(field.ripples().front().eventID, 13u);
    // 40 more: the oldest drop off, 32 remain, the newest last.
    field.advance(1.06, frameWithEvents(15, 40), SynthInstrument::concertPiano);
    // Ids 13 and 14 plus 15 to 54 make 42 ripples. The ten oldest, 13 to 22, go, which leaves 23
    // at the front.
    ASSERT_EQ(field.ripples().size(), 32u);
    EXPECT_EQ(field.ripples().back().eventID, 54u);
    EXPECT_EQ(field.ripples().front().eventID, 23u);
    EXPECT_TRUE(bordersAreStill(field));
}

TEST(SynthFluidField, RipplesAgeFasterOnABusyKeyboardAndExpire)
{
    // How much a ripple ages in one 0.05 s step while `held` notes sound.
    const auto ageing = [](int held) {
        SynthFluidField field;
        SynthVisualFrame frame;
        // An empty first step is needed, because notes in the first step throw no ripple.
        field.advance(0, frame, SynthInstrument::lunarChoir);
        frame.noteEvents = {{1, 60, 0.5}};
        for (int i = 0; i < held; ++i) {
            frame.activeNotes.push_back(48 + i);
        }
        field.advance(0.05, frame, SynthInstrument::lunarChoir);
        const double before = field.ripples().at(0).age;
        // The same event is still in the frame, but its id has been seen. No second ripple
        // appears, and entry 0 is the ripple measured before.
        field.advance(0.1, frame, SynthInstrument::lunarChoir);
        return field.ripples().at(0).age - before;
    };
    EXPECT_NEAR(ageing(0), 0.05, 1e-12);
    EXPECT_NEAR(ageing(4), 0.05, 1e-12);
    // The measured points fit 1 + 0.15 × (held − 4): 12 notes give 2.2 and 16 give 2.8, where the
    // factor stays for 30 notes.
    EXPECT_NEAR(ageing(12), 0.05 * 2.2, 1e-12);
    EXPECT_NEAR(ageing(16), 0.05 * 2.8, 1e-12);
    EXPECT_NEAR(ageing(30), 0.05 * 2.8, 1e-12);

    // Alone, a ripple lives 4.4 s of step time.
    SynthFluidField field;
    field.advance(0, {}, SynthInstrument::lunarChoir);
    SynthVisualFrame frame;
    frame.noteEvents = {{1, 60, 0.5}};
    int steps = 0;
    double date = 0;
    // The list is empty before the first of these steps, so the condition can only be tested after
    // a step. The bound of 1000 ends the loop if the ripple never expires.
    do {
        date += 0.05;
        field.advance(date, frame, SynthInstrument::lunarChoir);
        ++steps;
    } while (!field.ripples().empty() && steps < 1000);
    // 4.4 s in steps of 0.05 s is 88 steps; the tolerance of one allows for rounding in the summed
    // dates and ages.
    EXPECT_NEAR(steps, 88, 1);
}

TEST(SynthFluidField, RipplePlacementFollowsThePitch)
{
    const SynthFluidProfile& piano = SynthFluidProfile::profile(SynthInstrument::concertPiano);
    // Id 3: no jitter (3 mod 7 − 3 = 0).
    const SynthFluidRipple high({3, 84, 1.0}, piano, 0);
    // Pitch 60 sits at the source. Pitch 84 is 24 semitones higher, which moves the centre 24/84,
    // about 0.29, to the right.
    EXPECT_NEAR(high.centerX, piano.sourceX + 24.0 / 84, 1e-12);
    EXPECT_NEAR(high.centerY, piano.sourceY - 0.0225, 1e-12);
    EXPECT_DOUBLE_EQ(high.strength, 0.74);
    const SynthFluidRipple veryHigh({3, 100, 0.1}, piano, 0);
    // 40 semitones above 60 would give 40/84, about 0.48, so the offset stops at 0.36 before the
    // centre itself is limited to 0.96.
    EXPECT_NEAR(veryHigh.centerX, std::min(piano.sourceX + 0.36, 0.96), 1e-12);
    EXPECT_DOUBLE_EQ(veryHigh.strength, 0.28);
    // A source near the edge: the centre is clamped.
    const SynthFluidProfile& comet = SynthFluidProfile::profile(SynthInstrument::cometDust);
    const SynthFluidRipple edge({3, 120, 1.0}, comet, 1.0);
    EXPECT_DOUBLE_EQ(edge.centerX, 0.96);
    EXPECT_DOUBLE_EQ(edge.strength, 1.0);
    EXPECT_GE(SynthFluidRipple({4, 60, 1}, SynthFluidProfile::profile(SynthInstrument::tidalOrgan), 0).aspect, 0.14);
}

TEST(SynthFluidField, ChangingInstrumentClearsVelocitiesAndRipples)
{
    SynthFluidField field;
    field.advance(0, {}, SynthInstrument::rainAlloy);
    field.advance(0.03, frameWithEvents(1, 4), SynthInstrument::rainAlloy);
    // Without a ripple here, the empty list after the change of instrument would prove nothing.
    ASSERT_FALSE(field.ripples().empty());
    field.advance(0.06, frameWithEvents(1, 4), SynthInstrument::concertPiano);
    EXPECT_TRUE(field.ripples().empty());
    // Only this step's push is left: nothing outside the piano's source window moved.
    EXPECT_EQ(field.velocityX()[SynthFluidField::index(2, 2)], 0);
}

TEST(SynthFluidField, SamplingIsBilinearAndClamped)
{
    SynthFluidField::Grid grid{};
    // One cell holds 4 and its neighbours 0, so each result shows the weight of that cell: a half
    // between two cells gives 2, a quarter between four gives 1.
    grid[SynthFluidField::index(1, 1)] = 4;
    EXPECT_DOUBLE_EQ(SynthFluidField::sample(grid, 1, 1), 4);
    EXPECT_DOUBLE_EQ(SynthFluidField::sample(grid, 1.5, 1), 2);
    EXPECT_DOUBLE_EQ(SynthFluidField::sample(grid, 1.5, 1.5), 1);
    // Both coordinates lie outside the grid and are pulled back to its edge, where the cell holds
    // 0.
    EXPECT_DOUBLE_EQ(SynthFluidField::sample(grid, -3, 400), 0);
    // Converting NaN to an integer index is undefined in C++, so it has to be caught before a cell
    // is looked up.
    EXPECT_DOUBLE_EQ(SynthFluidField::sample(grid, std::nan(""), 1), 0);
}

TEST(SynthFluidProfile, EveryInstrumentHasItsOwnRow)
{
    EXPECT_DOUBLE_EQ(SynthFluidProfile::profile(SynthInstrument::aetherGlass).sourceX, 0.30);
    EXPECT_EQ(SynthFluidProfile::profile(SynthInstrument::tidalOrgan).streamlineCount, 76);
    EXPECT_EQ(SynthFluidProfile::profile(SynthInstrument::marimba).seedA, 103);
    EXPECT_DOUBLE_EQ(SynthFluidProfile::profile(SynthInstrument::cometDust).rippleAspect, 2.70);
    for (std::size_t a = 0; a < synthInstrumentCount; ++a) {
        // Starting at a + 1 compares each pair once and no instrument with itself.
        for (std::size_t b = a + 1; b < synthInstrumentCount; ++b) {
            EXPECT_NE(SynthFluidProfile::profile(allSynthInstruments()[a]).seedA,
                SynthFluidProfile::profile(allSynthInstruments()[b]).seedA);
        }
    }
}

} // namespace synth_fluid_field_test
