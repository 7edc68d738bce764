#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillfen {

// One note of a studio track, in beats (quarter notes) from the track's loop or song start.
struct SynthTrackNote {
    double beat = 0;
    double duration = 0;
    std::uint32_t id = 0;
    std::uint32_t seed = 0;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
    std::uint8_t channel = 0;
    std::uint8_t reserved = 0;

    bool operator==(const SynthTrackNote&) const = default;
};

// Storage order: by beat, then by id.
bool synthNoteComesBefore(const SynthTrackNote& a, const SynthTrackNote& b);

// A note held while a take records: its index in the store and the studio's running frame count at
// its note-on.
struct SynthPendingNote {
    std::int64_t index = 0;
    std::int64_t absoluteStart = 0;
};

// One page of 1,024 note slots, zero-filled when made; `maximumEnd` only ever grows.
struct SynthNotePage {
    static constexpr int capacity = 1024;

    SynthNotePage();

    double maximumEnd = 0;
    std::unique_ptr<SynthTrackNote[]> buffer;
};

// The notes of one studio track in pages of 1,024, kept in storage order. Slots exist ahead of the
// recording (pages are added off the real-time threads), so writing a note never allocates. Shared
// by the track, a note-editing task and a session writer; it has no lock of its own: every write
// and every real-time read happens under the renderer's lock.
class SynthNoteStorage {
public:
    static constexpr int pageCapacity = SynthNotePage::capacity;
    static constexpr std::int64_t maximumNotes = 1000000;
    // A page is added only while the store holds at most this many.
    static constexpr std::size_t maximumPagesBeforeAdding = 976;

    SynthNoteStorage() = default;
    SynthNoteStorage(const SynthNoteStorage&) = delete;
    SynthNoteStorage& operator=(const SynthNoteStorage&) = delete;
    // The notes in storage order (stable), at most 1,000,000 of them; the rest are dropped.
    explicit SynthNoteStorage(std::vector<SynthTrackNote> notes);

    // Appends a zeroed page unless the store holds more than 976; returns the page count before.
    std::size_t addPage();
    // Writes slot `index` (below 1,024 x pages) and raises its page's `maximumEnd`; `count` stays.
    void store(const SynthTrackNote& note, std::int64_t index);
    // The notes sounding somewhere in [from, to), in storage order, at most `limit`.
    std::vector<SynthTrackNote> notes(double from, double to, std::size_t limit) const;
    std::vector<SynthTrackNote> allNotes() const;
    // Notes at positions [from, to) clamped to `count`.
    std::vector<SynthTrackNote> notesAt(std::int64_t from, std::int64_t to) const;
    double maximumEnd() const;
    // Keeps only the pages the notes need.
    void trimPages();
    const SynthTrackNote& at(std::int64_t index) const;
    // A new store with one edit applied: every note with the id `removing` goes; then `inserting`
    // overwrites the note with its id (not 0), or is added as a new note under the next free id with
    // that id's seed. Nothing is added to a store of 1,000,000 notes or one whose largest id leaves no
    // next id. This store does not change.
    std::shared_ptr<SynthNoteStorage> edited(
        std::optional<std::uint32_t> removing, const std::optional<SynthTrackNote>& inserting) const;
    // The first index whose note starts at or after `beat` (binary search over the notes).
    std::int64_t firstIndexAtOrAfter(double beat) const;

    std::size_t pageCount() const { return pages.size(); }
    std::int64_t freeSlots() const { return static_cast<std::int64_t>(pages.size()) * pageCapacity - count; }

    std::vector<std::unique_ptr<SynthNotePage>> pages;
    std::int64_t count = 0;
};

} // namespace quillfen
