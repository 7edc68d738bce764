/*
 * Keeps edits on two stacks, m_done and m_undone, and moves a step between them as it is undone or
 * redone. undoEdit() and redoEdit() only give the change; the caller then reports it made with
 * undone() or redone(), which moves the step. record() empties the redo stack, then merges the
 * edit into the newest step or pushes a new one, and trims the oldest. m_bytes counts the text of
 * both stacks, so moving a step leaves it unchanged.
 */
#include "Quillfen/Planner/NoteEditHistory.h"

#include <utility>

namespace quillfen {

namespace {

std::size_t bytesOf(const NoteEdit& edit)
{
    return edit.removed.size() + edit.inserted.size();
}

// Whether `text` is one character (its UTF-8 lead byte followed by its continuation bytes).
bool isOneCharacter(const std::string& text)
{
    if (text.empty() || text.size() > 4) {
        return false;
    }
    for (std::size_t index = 1; index < text.size(); ++index) {
        if ((static_cast<unsigned char>(text[index]) & 0xC0) != 0x80) {
            return false;
        }
    }
    return true;
}

NoteEdit inverseOf(const NoteEdit& edit)
{
    // Swapping the two texts is enough: the inserted bytes begin at the same offset as the removed
    // ones did.
    return {edit.at, edit.inserted, edit.removed};
}

} // namespace

void NoteEditHistory::record(NoteEdit edit, Kind kind)
{
    for (const Step& step : m_undone) {
        m_bytes -= bytesOf(step.edit);
    }
    m_undone.clear();
    const bool typedCharacter = edit.removed.empty() && isOneCharacter(edit.inserted) && edit.inserted != "\n";
    const bool erased = edit.inserted.empty() && !edit.removed.empty();
    const bool isKey = kind == Kind::key && (typedCharacter || erased);
    if (isKey && m_merging && merge(edit)) {
        keepWithinBound();
        return;
    }
    m_bytes += bytesOf(edit);
    // A key that replaced a selection starts a step the next keys join; a line break ends one.
    const bool joinable = kind == Kind::key && edit.inserted != "\n" && (isKey || isOneCharacter(edit.inserted));
    m_done.push_back({std::move(edit), joinable});
    m_merging = joinable;
    keepWithinBound();
}

bool NoteEditHistory::merge(const NoteEdit& edit)
{
    if (m_done.empty() || !m_done.back().isKey) {
        return false;
    }
    NoteEdit& last = m_done.back().edit;
    if (edit.removed.empty()) {
        // Typing joins only where the last insertion ended: after "ab" inserted at 5, the next
        // character must come at 7.
        if (last.inserted.empty() || last.at + last.inserted.size() != edit.at) {
            return false;
        }
        last.inserted += edit.inserted;
    } else if (!last.inserted.empty()) {
        return false;
    } else if (edit.at + edit.removed.size() == last.at) { // Backspace
        // With "c" already erased at 7, erasing "b" at 6 gives `at` 6 and `removed` "bc", in the
        // note's order.
        last.at = edit.at;
        last.removed.insert(0, edit.removed);
    } else if (edit.at == last.at) { // Delete
        last.removed += edit.removed;
    } else {
        return false;
    }
    m_bytes += bytesOf(edit);
    return true;
}

void NoteEditHistory::keepWithinBound()
{
    // The redo stack is already empty here, so dropping old steps alone brings the count down; the
    // newest step stays even when it exceeds the bound by itself.
    while (m_bytes > keptBytes && m_done.size() > 1) {
        m_bytes -= bytesOf(m_done.front().edit);
        m_done.pop_front();
    }
}

std::optional<NoteEdit> NoteEditHistory::undoEdit() const
{
    if (m_done.empty()) {
        return std::nullopt;
    }
    return inverseOf(m_done.back().edit);
}

void NoteEditHistory::undone()
{
    if (m_done.empty()) {
        return;
    }
    m_undone.push_back(std::move(m_done.back()));
    m_done.pop_back();
    // The next key starts a step of its own instead of growing the older step that is now last.
    m_merging = false;
}

std::optional<NoteEdit> NoteEditHistory::redoEdit() const
{
    if (m_undone.empty()) {
        return std::nullopt;
    }
    return m_undone.back().edit;
}

void NoteEditHistory::redone()
{
    if (m_undone.empty()) {
        return;
    }
    m_done.push_back(std::move(m_undone.back()));
    m_undone.pop_back();
    m_merging = false;
}

void NoteEditHistory::clear()
{
    m_done.clear();
    m_undone.clear();
    m_bytes = 0;
    m_merging = false;
}

} // namespace quillfen
