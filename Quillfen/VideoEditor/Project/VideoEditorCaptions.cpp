// Caption editing: importing an SRT file, one caption's timing and text, moving every caption,
// deleting one, and burning them into the picture. Captions are drawn by the renderer, so every change
// asks only for a picture refresh.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Counted in user-perceived characters, as textPrefix does, not in bytes.
constexpr int maximumCaptionText = 2000;

} // namespace

// Replaces the existing captions instead of adding to them, selects the first new one and turns
// burning on, all in one undo step. A file that cannot be parsed returns its error before anything
// is changed.
Result<void, VideoEditorSRT::Failure> VideoEditorModel::importCaptions(std::string_view srtData)
{
    auto read = VideoEditorSRT::parse(srtData);
    if (!read)
        return Failure(read.error());
    const auto before = captureUndoState();
    std::vector<VideoEditorCaption> imported = std::move(read).value();
    // Read before the list is moved away; a list without captions leaves none selected.
    const std::optional<Uuid> first = imported.empty() ? std::nullopt : std::optional<Uuid>(imported.front().id);
    captions = std::move(imported);
    selectedCaptionID = first;
    burnsCaptions = true;
    commitEdit(before, std::nullopt, Refresh::visual);
    return {};
}

// Setting the value it already has returns early, so no empty undo step is made.
void VideoEditorModel::setBurnsCaptions(bool on)
{
    if (on == burnsCaptions.peek())
        return;
    const auto before = captureUndoState();
    burnsCaptions = on;
    commitEdit(before, std::nullopt, Refresh::visual);
}

// Replaces the caption with the same id as a whole. An unknown id, an invalid time or an overlap
// changes nothing but the feedback message.
void VideoEditorModel::updateCaption(const VideoEditorCaption& caption)
{
    const auto& all = captions.peek();
    const bool exists = videoeditor::findByID(all, caption.id) != nullptr;
    const bool timed = std::isfinite(caption.start) && caption.start >= 0 && std::isfinite(caption.end)
        && caption.start < caption.end;
    // Captions that only touch may stand side by side.
    const bool overlaps = std::any_of(all.begin(), all.end(), [&](const VideoEditorCaption& other) {
        // The strict comparisons make 1–2 s and 2–3 s neighbours, while 1–2.5 s and 2–3 s overlap.
        // The caption's own old timing is left out, or small moves would be refused.
        return other.id != caption.id && caption.start < other.end && other.start < caption.end;
    });
    if (!exists || !timed || overlaps) {
        feedback = std::string("Caption timing must be positive and cannot overlap another caption.");
        return;
    }
    const auto before = captureUndoState();
    VideoEditorCaption updated = caption;
    // Text that is too long is shortened, not refused.
    updated.text = videoeditor::textPrefix(caption.text, maximumCaptionText);
    captions.mutate([&](std::vector<VideoEditorCaption>& list) {
        for (auto& item : list)
            if (item.id == caption.id) {
                item = updated;
                break;
            }
        // A new start may change the order, and shiftCaptions takes the first caption to be the
        // earliest.
        std::stable_sort(list.begin(), list.end(),
            [](const VideoEditorCaption& a, const VideoEditorCaption& b) { return a.start < b.start; });
    });
    // The key names the caption, so edits of different captions are kept apart in the undo
    // history.
    commitEdit(before, "caption:" + caption.id.toString(), Refresh::visual);
}

// One shift is used for all captions, which keeps their lengths and distances: with the first at 2
// s, an offset of -5 moves each by -2. A list without captions must return early, since the first
// one is read for this limit.
void VideoEditorModel::shiftCaptions(double offset)
{
    if (!std::isfinite(offset) || captions.peek().empty())
        return;
    // No caption may start before the timeline does.
    const double shift = std::max(offset, -captions.peek().front().start);
    const auto before = captureUndoState();
    captions.mutate([&](std::vector<VideoEditorCaption>& list) {
        for (auto& caption : list) {
            caption.start += shift;
            caption.end += shift;
        }
    });
    commitEdit(before, std::nullopt, Refresh::visual);
}

void VideoEditorModel::deleteCaption(const Uuid& captionID)
{
    const auto before = captureUndoState();
    captions.mutate([&](std::vector<VideoEditorCaption>& list) {
        list.erase(std::remove_if(list.begin(), list.end(),
                       [&](const VideoEditorCaption& caption) { return caption.id == captionID; }),
            list.end());
    });
    // The selection is cleared whichever caption was deleted.
    selectedCaptionID = std::nullopt;
    commitEdit(before, std::nullopt, Refresh::visual);
}

} // namespace quillfen
