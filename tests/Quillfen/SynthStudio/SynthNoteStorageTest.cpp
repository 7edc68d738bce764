/*
 * Exercises the paged note store: building it from a list, looking up a range of beats, changing
 * pages directly and deriving edited copies. Notes are kept ordered by beat and then id, and
 * lookups and the cut at one million notes follow that order. Editing leaves the source store as
 * it was and returns a new one.
 */
#include "Quillfen/SynthStudio/SynthNoteStorage.h"

#include <gtest/gtest.h>

namespace quillfen::synth_note_storage_test {

// The seed follows from the id, so a note whose fields got mixed up with another's would not
// compare equal.
SynthTrackNote note(double beat, double duration, std::uint32_t id, std::uint8_t pitch = 60)
{
    return {beat, duration, id, id * 7, pitch, 100, 0, 0};
}

TEST(SynthNoteStorageTest, AnEmptyStoreHasNoPagesAndFindsNothing)
{
    const SynthNoteStorage empty;
    EXPECT_EQ(empty.maximumEnd(), 0);
    EXPECT_TRUE(empty.allNotes().empty());
    EXPECT_TRUE(empty.notes(0, 1e9, 513).empty());
    const SynthNoteStorage built(std::vector<SynthTrackNote>{});
    EXPECT_EQ(built.pageCount(), 0U);
    EXPECT_EQ(built.count, 0);
}

TEST(SynthNoteStorageTest, BuildingOrdersByBeatThenIdAndKeepsEveryField)
{
    const SynthNoteStorage store({note(2, 1, 9), note(1, 1, 5), note(1, 1, 3)});
    const auto notes = store.allNotes();
    ASSERT_EQ(notes.size(), 3U);
    EXPECT_EQ(notes[0], note(1, 1, 3));
    EXPECT_EQ(notes[1], note(1, 1, 5));
    EXPECT_EQ(notes[2], note(2, 1, 9));
    EXPECT_EQ(store.maximumEnd(), 3);
}

// The beats run backwards, so the input must be sorted before it is cut: the note at beat 1 comes
// last yet stays, and beat 1,000,001 is dropped. At 1,024 notes a page, 1,000,000 notes need
// 976.6, hence 977 pages.
TEST(SynthNoteStorageTest, BuildingKeepsTheFirstMillionNotesIn977Pages)
{
    std::vector<SynthTrackNote> notes(1000001);
    for (std::size_t i = 0; i < notes.size(); ++i)
        notes[i] = note(static_cast<double>(notes.size() - i), 0.5, static_cast<std::uint32_t>(i + 1));
    const SynthNoteStorage store(std::move(notes));
    EXPECT_EQ(store.count, 1000000);
    EXPECT_EQ(store.pageCount(), 977U);
    EXPECT_EQ(store.at(0).beat, 1) << "the first in storage order stay";
    EXPECT_EQ(store.at(999999).beat, 1000000);
}

// A note sounds from its beat up to, but not including, its end: 2 + 3 = 5 here. All 600 notes
// below overlap the range, so the limit alone decides, and it keeps the earliest.
TEST(SynthNoteStorageTest, RangeLookupFindsSoundingNotesUpToTheLimit)
{
    const SynthNoteStorage single({note(2, 3, 1)});
    EXPECT_EQ(single.notes(4, 6, 513).size(), 1U);
    EXPECT_TRUE(single.notes(5, 6, 513).empty()) << "ends exactly at the range start";
    EXPECT_TRUE(single.notes(0, 2, 513).empty()) << "starts exactly at the range end";

    std::vector<SynthTrackNote> many;
    for (std::uint32_t i = 0; i < 600; ++i)
        many.push_back(note(i * 0.01, 0.5, i + 1));
    const SynthNoteStorage store(many);
    const auto found = store.notes(0, 100, 513);
    ASSERT_EQ(found.size(), 513U);
    EXPECT_EQ(found.front().id, 1U);
    EXPECT_EQ(found.back().id, 513U);
}

TEST(SynthNoteStorageTest, ShorteningANoteLeavesThePageEndAndPagesAreAddedAndTrimmed)
{
    SynthNoteStorage store;
    EXPECT_EQ(store.addPage(), 0U);
    EXPECT_EQ(store.addPage(), 1U);
    store.store(note(0, 8, 1), 0);
    store.count = 1;
    store.store(note(0, 1, 1), 0);
    // The page end is an upper bound that a shorter note does not lower, so a lookup must still
    // test each note's own end.
    EXPECT_EQ(store.maximumEnd(), 8);
    EXPECT_TRUE(store.notes(4, 6, 513).empty()) << "the page is looked at and holds nothing there";
    store.trimPages();
    EXPECT_EQ(store.pageCount(), 1U);
    while (store.pageCount() < 977)
        store.addPage();
    // When full, addPage() returns 977, one past the last valid index 976, so a caller must check
    // the result before using it.
    EXPECT_EQ(store.addPage(), 977U);
    EXPECT_EQ(store.pageCount(), 977U) << "no page beyond 977";
}

TEST(SynthNoteStorageTest, EditsRemoveReplaceAndAddUnderTheNextId)
{
    const auto added = SynthNoteStorage().edited(std::nullopt, note(1, 1, 0));
    ASSERT_EQ(added->count, 1);
    EXPECT_EQ(added->at(0).id, 1U);
    EXPECT_EQ(added->at(0).seed, 1015568748U);

    const SynthNoteStorage store({note(0, 1, 41), note(2, 1, 7)});
    // The next id is the largest in use plus one, 41 + 1, wherever that note stands in the order.
    const auto next = store.edited(std::nullopt, note(3, 1, 0));
    EXPECT_EQ(next->at(2).id, 42U);
    EXPECT_EQ(next->at(2).seed, 42U * 1664525U + 1013904223U);

    auto changed = note(5, 2, 7);
    changed.seed = 99;
    const auto inPlace = store.edited(std::nullopt, changed);
    ASSERT_EQ(inPlace->count, 2);
    EXPECT_EQ(inPlace->at(1), changed) << "moved in storage order, id and seed as given";

    // Once 7 is removed, the given note no longer matches an existing id and counts as new.
    const auto replaced = store.edited(7U, changed);
    ASSERT_EQ(replaced->count, 2);
    EXPECT_EQ(replaced->at(1).id, 42U) << "the removal runs first, so the note comes back under a new id";
    EXPECT_EQ(store.count, 2) << "the old store is unchanged";

    const SynthNoteStorage full({note(0, 1, UINT32_MAX)});
    EXPECT_EQ(full.edited(std::nullopt, note(1, 1, 0))->count, 1) << "no id is left after the largest";
}

} // namespace quillfen::synth_note_storage_test
