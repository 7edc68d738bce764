#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// One change of a note: its bytes from `at`, `removed`, gave way to `inserted`.
struct NoteEdit {
    std::size_t at = 0;
    std::string removed;
    std::string inserted;
};

// The note's undo and redo history, by the note's own bytes, so that undoing gives back exactly what
// was there, however long the note and whatever part of it an editor shows. Keys typed one after the
// other (characters, or Backspace or Delete) are undone together, as a text editor does; a line break,
// a paste, a drop or a cut is a step of its own. The history keeps the newest steps within
// `keptBytes` of text (and the newest step whatever its size).
class NoteEditHistory {
public:
    static constexpr std::size_t keptBytes = 64 * 1024 * 1024;

    enum class Kind {
        key, // a key's change, undone together with the keys typed next to it
        step, // undone alone
    };

    // Takes a change made to the note; what was undone can no longer be redone.
    void record(NoteEdit edit, Kind kind);
    // The change that undoes the last step, and its end once made; and the same for redoing.
    std::optional<NoteEdit> undoEdit() const;
    void undone();
    std::optional<NoteEdit> redoEdit() const;
    void redone();
    // Forgets every step (the note was changed elsewhere).
    void clear();

private:
    struct Step {
        NoteEdit edit;
        bool isKey = false;
    };
    bool merge(const NoteEdit& edit);
    void keepWithinBound();

    std::deque<Step> m_done;
    std::vector<Step> m_undone;
    std::size_t m_bytes = 0;
    bool m_merging = false; // whether the next key may join the last step
};

} // namespace quillfen
