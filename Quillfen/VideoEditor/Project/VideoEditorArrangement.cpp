// Where the media clips sit on the timeline: moving, splitting and deleting clips, the gap in front
// of a clip, the toolbar's duplicate and delete, and the end of a timeline drag.

#include "Quillfen/VideoEditor/Project/VideoEditorLanes.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quillfen {

using videoeditor_lanes::effectiveStarts;
using videoeditor_lanes::find;
using videoeditor_lanes::findTrack;
using videoeditor_lanes::indexOf;

// Empty both for an unknown clip and for a clip without a track; a caller that must tell them
// apart has to look the clip up itself.
std::optional<Uuid> VideoEditorModel::trackIDOfClip(const Uuid& clipID) const
{
    const VideoEditorClip* clip = find(clips.peek(), clipID);
    return clip ? clip->trackID : std::nullopt;
}

// Clips of all lanes share one list, and a lane's order is the order of its clips in that list.
// The clip is taken out and put back in front of `before`, or behind the lane's last clip. Unknown
// ids, a track of another kind and a clip placed before itself change nothing and leave no undo
// step.
void VideoEditorModel::moveClip(const Uuid& clipID, std::optional<Uuid> before, const Uuid& trackID)
{
    const VideoEditorClip* found = find(clips.peek(), clipID);
    const VideoEditorTrack* track = findTrack(tracks.peek(), trackID);
    if (!found || !track || found->kind != track->kind || before == clipID)
        return;

    // The starts of the clips that titles follow, to move those titles with them.
    std::map<Uuid, double> linkedStarts;
    // Has to run before the list changes, because the old starts cannot be worked out afterwards.
    // Several titles may follow one clip, so each start is looked up once.
    for (const auto& text : textClips.peek()) {
        if (text.linkedClipID && !linkedStarts.contains(*text.linkedClipID))
            if (find(clips.peek(), *text.linkedClipID))
                linkedStarts[*text.linkedClipID] = timelineStart(*text.linkedClipID).value_or(0);
    }

    auto undoState = captureUndoState();
    std::vector<VideoEditorClip> list = clips.peek();
    const auto index = static_cast<std::size_t>(indexOf(list, clipID));
    VideoEditorClip moved = std::move(list[index]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    // The lane the clip leaves is remembered as well, since the clips behind it there may move up.
    const std::optional<Uuid> sourceTrack = moved.trackID;
    moved.trackID = trackID;
    // A placed start belongs to the old position. Without one the clip begins where the clip in
    // front of it ends.
    moved.timelineStart.reset();

    std::ptrdiff_t insertAt = -1;
    if (before) {
        // Looked up after the removal, so the index fits the shortened list: moving A before C in
        // A B C finds C at 1 and gives B A C. A target on another lane is ignored.
        const std::ptrdiff_t target = indexOf(list, *before);
        if (target >= 0 && list[static_cast<std::size_t>(target)].trackID == trackID)
            insertAt = target;
    }
    // No usable target: the clip goes right behind the last one of the lane. Testing before
    // decrementing lets the unsigned index stop at 0 without wrapping.
    if (insertAt < 0) {
        for (std::size_t i = list.size(); i-- > 0;) {
            if (list[i].trackID == trackID) {
                insertAt = static_cast<std::ptrdiff_t>(i) + 1;
                break;
            }
        }
    }
    // The lane is empty, so the position among other lanes' clips does not matter and the end of
    // the list will do.
    if (insertAt < 0)
        insertAt = static_cast<std::ptrdiff_t>(list.size());
    // Read before the clip is moved into the list, as it is still needed to decide on the packing.
    const VideoEditorMediaKind kind = moved.kind;
    list.insert(list.begin() + insertAt, std::move(moved));

    // Video lanes, and every lane in audio mode, stay packed; an audio lane keeps its placed clips.
    if (kind == VideoEditorMediaKind::video || isAudioMode.peek()) {
        // Both lanes lose their placed starts, so the hole left in the old lane closes too.
        for (auto& clip : list)
            if (clip.trackID == trackID || clip.trackID == sourceTrack)
                clip.timelineStart.reset();
    }
    clips = std::move(list);

    // Runs after the new list is in place, so the starts read here are the new ones. A clip that
    // went from 4 s to 10 s takes its titles along by 6 s. Clips on other lanes cannot have moved
    // and are skipped.
    for (const auto& clip : clips.peek()) {
        if (clip.trackID != trackID && clip.trackID != sourceTrack)
            continue;
        const auto remembered = linkedStarts.find(clip.id);
        if (remembered == linkedStarts.end())
            continue;
        if (const auto start = timelineStart(clip.id))
            shiftLinkedTextClips(clip.id, *start - remembered->second);
    }

    selectedClipID = clipID;
    selectionKind = VideoEditorSelectionKind::media;
    selectedTrackID = trackID;
    fitTimelineExtentToContent();
    commitEdit(std::move(undoState), std::nullopt, Refresh::rebuild);
}

// Chooses the lane for the caller: that of `before`, else the one the clip is on, where an empty
// `before` sends it to the end. With no lane from either, nothing happens.
void VideoEditorModel::moveClip(const Uuid& clipID, std::optional<Uuid> before)
{
    const VideoEditorClip* clip = find(clips.peek(), clipID);
    if (!clip)
        return;
    std::optional<Uuid> lane = before ? trackIDOfClip(*before) : std::nullopt;
    if (!lane)
        lane = clip->trackID;
    if (lane)
        moveClip(clipID, before, *lane);
}

void VideoEditorModel::splitClip(const Uuid& clipID, double fraction)
{
    const std::ptrdiff_t index = indexOf(clips.peek(), clipID);
    // A NaN fraction names no place to cut, so it is turned away before the clip is asked to
    // split.
    if (index < 0 || std::isnan(fraction))
        return;
    auto parts = clips.peek()[static_cast<std::size_t>(index)].split(fraction);
    if (!parts)
        return;
    auto undoState = captureUndoState();
    // Copied now because the second half is moved into the list below, while its id is still
    // needed for the selection.
    const Uuid second = parts->second.id;
    clips.mutate([&](std::vector<VideoEditorClip>& list) {
        // The first half takes the old clip's slot and the second goes directly behind it, so the
        // order of the other clips stays as it was. The reverse order of these two steps would
        // work only with another index.
        list[static_cast<std::size_t>(index)] = std::move(parts->first);
        list.insert(list.begin() + index + 1, std::move(parts->second));
    });
    selectedClipID = second;
    fitTimelineExtentToContent();
    commitEdit(std::move(undoState), std::nullopt, Refresh::rebuild);
}

void VideoEditorModel::removeClip(const Uuid& clipID)
{
    const std::ptrdiff_t index = indexOf(clips.peek(), clipID);
    if (index < 0)
        return;
    auto undoState = captureUndoState();
    // Copied because the erase below destroys the clip it is read from.
    const std::string url = clips.peek()[static_cast<std::size_t>(index)].url;
    // A checked file the clip holds open stays open while its undo step keeps a copy of the clip.
    cancelWaveformTask(clipID);
    clips.mutate([&](std::vector<VideoEditorClip>& list) { list.erase(list.begin() + index); });
    // Titles outlive the clip they followed: they lose the link but are not deleted, so no title
    // refers to a clip that is gone.
    textClips.mutate([&](std::vector<VideoEditorTextClip>& texts) {
        for (auto& text : texts)
            if (text.linkedClipID == clipID)
                text.linkedClipID.reset();
    });
    m_preMuteVolumes.erase(clipID);
    // The file's one-time standing ends with the clip, also while other clips still show it: a later
    // import of the same file by the user is kept with its path.
    ephemeralImportURLs.erase(url);

    // Removing a clip that was not selected leaves the selection alone. Otherwise the first
    // remaining clip takes over; in audio mode that is the first audio clip, or failing that the
    // first clip with sound.
    if (selectedClipID.peek() == clipID) {
        const auto& rest = clips.peek();
        const bool audioMode = isAudioMode.peek();
        auto replacement = std::find_if(rest.begin(), rest.end(),
            [&](const VideoEditorClip& clip) { return !audioMode || clip.kind == VideoEditorMediaKind::audio; });
        if (audioMode && replacement == rest.end())
            replacement
                = std::find_if(rest.begin(), rest.end(), [](const VideoEditorClip& clip) { return clip.hasAudio; });
        const bool found = replacement != rest.end();
        // The selected track follows the replacement, and both become empty when no clip
        // qualifies.
        const std::optional<Uuid> track = found ? replacement->trackID : std::nullopt;
        selectedClipID = found ? std::optional(replacement->id) : std::nullopt;
        selectedTrackID = track;
    }
    fitTimelineExtentToContent();
    commitEdit(std::move(undoState), std::nullopt, Refresh::rebuild);
}

// Replays the lane in list order, carrying the end of the clip before, and returns the empty time
// directly in front of the given clip. An unknown clip or one without a track has no gap.
double VideoEditorModel::gapDuration(const Uuid& clipID) const
{
    const auto& all = clips.peek();
    const std::ptrdiff_t index = indexOf(all, clipID);
    if (index < 0 || !all[static_cast<std::size_t>(index)].trackID)
        return 0;
    const std::optional<Uuid> lane = all[static_cast<std::size_t>(index)].trackID;
    double end = 0;
    for (const auto& clip : all) {
        if (clip.trackID != lane)
            continue;
        // A clip cannot start before the previous one ends, so the result is not negative. After a
        // clip lasting from 0 to 3 s, one placed at 5 s has a gap of 2 s; one placed at 2 s, or
        // not placed, starts at 3 s with a gap of 0.
        const double start = std::max(end, clip.timelineStart.value_or(0));
        if (clip.id == clipID)
            return start - end;
        end = start + clip.timelineDuration();
    }
    return 0;
}

void VideoEditorModel::selectGap(const Uuid& clipID)
{
    // Written as a negated comparison so that a NaN is refused along with 0.
    if (!(gapDuration(clipID) > 0))
        return;
    commitCropGesture();
    // A gap is selected alone: whatever clip, title, caption or keyframe was selected is let go
    // first, so later commands do not act on it.
    selectedClipID = std::nullopt;
    selectedTextClipID = std::nullopt;
    selectedCaptionID = std::nullopt;
    selectedKeyframeID = std::nullopt;
    keyframeDraft = std::nullopt;
    selectionKind = VideoEditorSelectionKind::media;
    selectedTrackID = trackIDOfClip(clipID);
    // A gap has no id of its own; it is known by the clip that follows it.
    selectedGapBeforeClipID = clipID;
}

void VideoEditorModel::deleteGap(const Uuid& clipID)
{
    const double gap = gapDuration(clipID);
    // The gap may have closed since it was selected. Then the stale selection is dropped, without
    // an undo step.
    if (!(gap > 0)) {
        selectedGapBeforeClipID = std::nullopt;
        return;
    }
    auto undoState = captureUndoState();
    const std::optional<Uuid> lane = trackIDOfClip(clipID);
    // Taken once before the change, because each new start is worked out from the old layout and
    // not from clips already pulled.
    const auto starts = effectiveStarts(clips.peek());
    std::vector<Uuid> pulled;
    clips.mutate([&](std::vector<VideoEditorClip>& list) {
        bool reached = false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].trackID != lane)
                continue;
            reached = reached || list[i].id == clipID;
            if (reached) {
                // The clip behind the gap and all later ones in its lane move by the same amount,
                // so later gaps keep their length. With a gap of 2 s, clips at 5 s and 10 s go to
                // 3 s and 8 s. Clips in front are not touched.
                list[i].timelineStart = std::max(*starts[i] - gap, 0.0);
                pulled.push_back(list[i].id);
            }
        }
    });
    // Linked titles move after their clips, by the same distance.
    for (const Uuid& id : pulled)
        shiftLinkedTextClips(id, -gap);
    fitTimelineExtentToContent();
    commitEdit(std::move(undoState), std::nullopt, Refresh::rebuild);
}

void VideoEditorModel::duplicateSelection()
{
    // A selected title counts only while the selection kind is text; otherwise the media clip is
    // the one duplicated.
    if (const auto text = selectedTextClipID.peek(); text && selectionKind.peek() == VideoEditorSelectionKind::text) {
        duplicateTextClip(*text);
        return;
    }
    if (const auto id = selectedClipID.peek())
        duplicateClip(*id);
}

// The gap comes first, then the title, then the clip, and one call deletes just one of them. Each
// id is copied out, since the method called may reset the selection it came from.
void VideoEditorModel::deleteSelection()
{
    if (const auto gap = selectedGapBeforeClipID.peek()) {
        deleteGap(*gap);
        return;
    }
    if (const auto text = selectedTextClipID.peek(); text && selectionKind.peek() == VideoEditorSelectionKind::text) {
        removeTextClip(*text);
        return;
    }
    if (const auto id = selectedClipID.peek())
        removeClip(*id);
}

// Ends a drag in one of two ways. On an ordered lane the drop point merely picks a neighbour and
// moveClip does the rest; on an audio lane outside audio mode the clip gets a start of its own,
// after snapping and avoiding its neighbours.
void VideoEditorModel::placeClip(const Uuid& clipID, const Uuid& trackID, double start, double pointsPerSecond)
{
    const VideoEditorClip* found = find(clips.peek(), clipID);
    if (!found)
        return;
    const VideoEditorTrack* track = findTrack(tracks.peek(), trackID);
    if (!track || track->kind != found->kind)
        return;

    if (track->kind == VideoEditorMediaKind::video || isAudioMode.peek()) {
        // An ordered lane takes only a new order: in front of the first clip whose middle lies after
        // the drop point.
        const auto& all = clips.peek();
        const auto starts = effectiveStarts(all);
        std::optional<Uuid> before;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].id == clipID || all[i].trackID != trackID)
                continue;
            // A clip from 4 s to 8 s has its middle at 6 s: a drop at 5 s goes in front of it, a
            // drop at 7 s behind it. When no middle lies later, `before` stays empty and the clip
            // goes to the lane's end.
            if (starts[i].value_or(0) + all[i].timelineDuration() / 2 > start) {
                before = all[i].id;
                break;
            }
        }
        moveClip(clipID, before, trackID);
        return;
    }

    auto undoState = captureUndoState();
    // Kept for the linked titles, which move by the distance the clip really travels.
    const double oldStart = timelineStart(clipID).value_or(0);
    std::vector<VideoEditorClip> list = clips.peek();
    // Every clip keeps its place while the dragged one is taken out.
    const auto starts = effectiveStarts(list);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].timelineStart = starts[i].value_or(0);
    const auto index = static_cast<std::size_t>(indexOf(list, clipID));
    VideoEditorClip dragged = std::move(list[index]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));

    // Snapping skips the dragged clip, and the frozen starts equal the live ones, so it reads the live
    // list. The start that moved least to reach a snap point at either edge (the proposed start when
    // neither edge snaps); never before 0.
    const double length = dragged.timelineDuration();
    // A negative, infinite or NaN start becomes 0.
    const double proposed = std::isfinite(start) && start > 0 ? start : 0;
    const double startSnap = snapTime(start, clipID, pointsPerSecond, true, false);
    // The end edge is snapped and then turned back into a start, so the two candidates can be
    // compared directly.
    const double endSnap = snapTime(proposed + length, clipID, pointsPerSecond, true, false) - length;
    const bool startSnapped = startSnap != proposed;
    // An end snap that would push the start below 0 does not count.
    const bool endSnapped = endSnap != proposed && endSnap >= 0;
    double placed = startSnap;
    // The end edge wins only when it moves the clip strictly less, so a tie goes to the start
    // edge. Proposed at 10 s, with candidates 10.3 s and 9.9 s, the clip lands at 9.9 s.
    if (endSnapped && (!startSnapped || std::abs(endSnap - proposed) < std::abs(startSnap - proposed)))
        placed = endSnap;
    placed = std::max(placed, 0.0);

    // These pointers reach into `list`, so they are good only until the insertion below.
    std::vector<const VideoEditorClip*> lane;
    for (const auto& clip : list)
        if (clip.trackID == trackID)
            lane.push_back(&clip);
    std::stable_sort(lane.begin(), lane.end(), [](const VideoEditorClip* a, const VideoEditorClip* b) {
        return a->timelineStart.value_or(0) < b->timelineStart.value_or(0);
    });
    // Taking the clips in order of start lets one pass find a free place, as each push goes later.
    // A 2 s clip dropped at 3 s among clips at 2–4 s and 5–8 s goes to 4 s, still meets the second
    // one, and ends at 8 s. Clips that merely touch do not collide.
    for (const VideoEditorClip* clip : lane) {
        const double clipStart = clip->timelineStart.value_or(0);
        const double clipEnd = clipStart + clip->timelineDuration();
        if (placed < clipEnd && clipStart < placed + length)
            placed = clipEnd;
    }

    dragged.timelineStart = placed;
    dragged.trackID = trackID;
    // Keeps the lane's clips in the list in order of time, which gapDuration relies on when it
    // walks them. With no later clip on the lane the dragged one goes to the end of the list.
    const auto insertAt = std::find_if(list.begin(), list.end(), [&](const VideoEditorClip& clip) {
        return clip.trackID == trackID && clip.timelineStart.value_or(0) > placed;
    });
    list.insert(insertAt, std::move(dragged));
    clips = std::move(list);
    // Uses the final place, after snapping and pushing, rather than the proposed one.
    shiftLinkedTextClips(clipID, placed - oldStart);

    selectClip(clipID, false);
    selectedTrackID = trackID;
    // A drop past the end grows the timeline; one that shortens the content leaves it as it was.
    timelineExtent = std::max(timelineExtent.peek(), timelineContentEnd());
    commitEdit(std::move(undoState), std::nullopt, Refresh::rebuild);
}

} // namespace quillfen
