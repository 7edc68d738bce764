/*
 * Keeps notes as one sorted sequence cut into fixed pages, with a position split into page and
 * slot by division. Sorting happens in the constructor alone; store() puts a note where it is
 * told, so whoever appends must keep the order and raise `count` afterwards, because reads stop at
 * `count` and not at the last slot. The searches by beat depend on that order. An edit copies the
 * notes out, changes the copy and builds a new store from it.
 */
#include "Quillfen/SynthStudio/SynthNoteStorage.h"

#include <algorithm>

namespace quillfen {

bool synthNoteComesBefore(const SynthTrackNote& a, const SynthTrackNote& b)
{
    return a.beat < b.beat || (a.beat == b.beat && a.id < b.id);
}

SynthNotePage::SynthNotePage()
    : buffer(std::make_unique<SynthTrackNote[]>(capacity))
{
}

SynthNoteStorage::SynthNoteStorage(std::vector<SynthTrackNote> notes)
{
    std::stable_sort(notes.begin(), notes.end(), synthNoteComesBefore);
    for (const auto& note : notes) {
        if (count >= maximumNotes)
            break;
        if (freeSlots() == 0)
            addPage();
        if (freeSlots() == 0)
            break;
        store(note, count);
        ++count;
    }
}

std::size_t SynthNoteStorage::addPage()
{
    const std::size_t before = pages.size();
    // Page counts 0 to 976 pass, so a store reaches 977 pages or 1,000,448 slots, just enough for
    // maximumNotes.
    if (before <= maximumPagesBeforeAdding)
        pages.push_back(std::make_unique<SynthNotePage>());
    return before;
}

void SynthNoteStorage::store(const SynthTrackNote& note, std::int64_t index)
{
    // Index 2,500 is slot 452 of page 2. The page must already exist, as nothing is added here.
    auto& page = *pages[static_cast<std::size_t>(index / pageCapacity)];
    page.buffer[static_cast<std::size_t>(index % pageCapacity)] = note;
    // Overwriting a long note with a shorter one leaves this bound too high. notes() then visits
    // the page needlessly but still tests each note.
    page.maximumEnd = std::max(page.maximumEnd, note.beat + note.duration);
}

const SynthTrackNote& SynthNoteStorage::at(std::int64_t index) const
{
    return pages[static_cast<std::size_t>(index / pageCapacity)]
        ->buffer[static_cast<std::size_t>(index % pageCapacity)];
}

std::vector<SynthTrackNote> SynthNoteStorage::notes(double from, double to, std::size_t limit) const
{
    std::vector<SynthTrackNote> result;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // Skips the page but goes on: ends are not sorted, so a later page can still hold a note
        // that sounds after `from`.
        if (!(from < pages[p]->maximumEnd))
            continue;
        const std::int64_t first = static_cast<std::int64_t>(p) * pageCapacity;
        const std::int64_t last = std::min(first + pageCapacity, count);
        for (std::int64_t i = first; i < last; ++i) {
            const auto& note = at(i);
            // Beats ascend, so the first note at or past `to` rules out all later pages as well.
            if (to <= note.beat || result.size() >= limit)
                return result;
            if (from < note.beat + note.duration)
                result.push_back(note);
        }
    }
    return result;
}

std::vector<SynthTrackNote> SynthNoteStorage::allNotes() const
{
    return notesAt(0, count);
}

std::vector<SynthTrackNote> SynthNoteStorage::notesAt(std::int64_t from, std::int64_t to) const
{
    std::vector<SynthTrackNote> result;
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, count);
    if (from < to)
        result.reserve(static_cast<std::size_t>(to - from));
    for (std::int64_t i = from; i < to; ++i)
        result.push_back(at(i));
    return result;
}

double SynthNoteStorage::maximumEnd() const
{
    double end = 0;
    for (const auto& page : pages)
        end = std::max(end, page->maximumEnd);
    return end;
}

void SynthNoteStorage::trimPages()
{
    // Rounds up: 0 notes need no page, 1,024 need one and 1,025 need two.
    const auto needed = static_cast<std::size_t>((count + pageCapacity - 1) / pageCapacity);
    if (pages.size() > needed)
        pages.resize(needed);
}

std::shared_ptr<SynthNoteStorage> SynthNoteStorage::edited(
    std::optional<std::uint32_t> removing, const std::optional<SynthTrackNote>& inserting) const
{
    std::vector<SynthTrackNote> list = allNotes();
    if (removing)
        std::erase_if(list, [id = *removing](const SynthTrackNote& note) { return note.id == id; });
    if (inserting) {
        const auto existing = inserting->id == 0
            ? list.end()
            : std::find_if(list.begin(), list.end(), [id = inserting->id](const auto& note) { return note.id == id; });
        if (existing != list.end()) {
            *existing = *inserting;
        } else {
            // Taken after the removal, so removing id 3 from 1, 2, 3 while inserting a new note
            // hands out 3 again. A nonzero id that is not in the list also ends up here and is
            // replaced.
            std::uint32_t largest = 0;
            for (const auto& note : list)
                largest = std::max(largest, note.id);
            if (static_cast<std::int64_t>(list.size()) < maximumNotes && largest < UINT32_MAX) {
                SynthTrackNote note = *inserting;
                note.id = largest + 1;
                // Unsigned arithmetic wraps modulo 2^32, so the seed depends on the id alone; id 1
                // gives 1015568748.
                note.seed = note.id * 1664525U + 1013904223U;
                list.push_back(note);
            }
        }
    }
    // The constructor sorts again, which moves a note with a changed beat to its place, and works
    // out each page's `maximumEnd` afresh.
    return std::make_shared<SynthNoteStorage>(std::move(list));
}

std::int64_t SynthNoteStorage::firstIndexAtOrAfter(double beat) const
{
    std::int64_t low = 0;
    std::int64_t high = count;
    // Everything before `low` starts earlier than `beat`, and everything from `high` on does not.
    // For beats 0, 1, 1, 2 and `beat` 1 this ends at index 1, the first of the equals; with no
    // such note it ends at `count`.
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (at(middle).beat < beat)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace quillfen
