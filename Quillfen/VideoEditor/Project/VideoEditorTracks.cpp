// The project's tracks (at most four lanes), and the clips made from other clips: duplicate, the
// editor's clipboard, and detaching a video clip's sound.

#include "Quillfen/VideoEditor/Project/VideoEditorLanes.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <set>

namespace quillfen {

using videoeditor_lanes::find;
using videoeditor_lanes::findTrack;
using videoeditor_lanes::indexOf;
using videoeditor_lanes::laneHoldsClips;

// Edits the track and clip lists as undoable steps: an edit captures the undo state before
// touching a list, changes the lists and the selection, then passes that state to commitEdit with
// the refresh it needs. Copying only fills m_copiedClip, which pasting duplicates from. Edits that
// add or remove clips also refit the timeline extent before committing. New lanes get the lowest
// number that no track of their kind uses, so VIDEO 1 and VIDEO 3 are followed by VIDEO 2.
std::string VideoEditorModel::nextTrackName(VideoEditorMediaKind kind) const
{
    const std::string word = kind == VideoEditorMediaKind::video ? "VIDEO" : "AUDIO";
    std::set<std::string> taken;
    for (const auto& track : tracks.peek())
        if (track.kind == kind)
            taken.insert(track.name);
    for (int number = 1;; ++number) {
        std::string candidate = word + " " + std::to_string(number);
        if (!taken.contains(candidate))
            return candidate;
    }
}

std::optional<Uuid> VideoEditorModel::addTrack(VideoEditorMediaKind kind)
{
    // The limit is checked before the undo state is captured, so a refusal leaves only the
    // feedback text and no undo step.
    if (tracks.peek().size() >= static_cast<std::size_t>(VideoEditorTrack::maximumCount)) {
        feedback = trackLimitMessage;
        return std::nullopt;
    }
    const VideoEditorTrack track{Uuid::random(), kind, nextTrackName(kind)};
    auto undoState = captureUndoState();
    tracks.mutate([&](std::vector<VideoEditorTrack>& list) { list.push_back(track); });
    selectedTrackID = track.id;
    // An empty lane renders nothing: no rebuild.
    commitEdit(std::move(undoState), std::nullopt, Refresh::none);
    return track.id;
}

std::optional<Uuid> VideoEditorModel::duplicateTrack(const Uuid& trackID)
{
    const auto& list = tracks.peek();
    const auto source
        = std::find_if(list.begin(), list.end(), [&](const VideoEditorTrack& t) { return t.id == trackID; });
    if (source == list.end())
        return std::nullopt;
    if (list.size() >= static_cast<std::size_t>(VideoEditorTrack::maximumCount)) {
        feedback = trackLimitMessage;
        return std::nullopt;
    }
    const VideoEditorTrack copy{Uuid::random(), source->kind, nextTrackName(source->kind)};
    // Kept as an index because the insert below may invalidate `source`; the kind has already been
    // read from it.
    const auto position = source - list.begin();
    auto undoState = captureUndoState();
    tracks.mutate([&](std::vector<VideoEditorTrack>& edited) { edited.insert(edited.begin() + position + 1, copy); });

    std::vector<VideoEditorClip> copies;
    // Iterates over copies returned by clipsOnTrack, so the new clips keep the lane's relative
    // order when appended to the shared list.
    for (const auto& clip : clipsOnTrack(trackID)) {
        VideoEditorClip duplicate = clip.duplicated();
        duplicate.trackID = copy.id;
        copies.push_back(std::move(duplicate));
    }
    const bool copiedClips = !copies.empty();
    // Read before the clips are moved out of `copies`. For an empty lane it stays empty, which
    // clears the clip selection below.
    const std::optional<Uuid> first = copiedClips ? std::optional(copies.front().id) : std::nullopt;
    if (copiedClips)
        clips.mutate([&](std::vector<VideoEditorClip>& edited) {
            edited.insert(edited.end(), std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
        });
    selectedTrackID = copy.id;
    selectedClipID = first;
    fitTimelineExtentToContent();
    commitEdit(std::move(undoState), std::nullopt, copiedClips ? Refresh::rebuild : Refresh::none);
    return copy.id;
}

// Removes the lane together with its clips, but keeps their linked texts as unlinked ones. The
// last remaining track cannot be deleted, which keeps the track list non-empty for the selection
// code below.
void VideoEditorModel::deleteTrack(const Uuid& trackID)
{
    const auto& list = tracks.peek();
    if (list.size() <= 1)
        return;
    const auto found
        = std::find_if(list.begin(), list.end(), [&](const VideoEditorTrack& t) { return t.id == trackID; });
    if (found == list.end())
        return;
    const auto index = static_cast<std::size_t>(found - list.begin());
    auto undoState = captureUndoState();

    // Collected before the clips are erased, because the text links, the stored volumes and the
    // selection are all cleaned up by these ids.
    std::set<Uuid> removed;
    for (const auto& clip : clips.peek())
        if (clip.trackID == trackID)
            removed.insert(clip.id);
    // A checked file the clip holds open stays open while its undo step keeps a copy of the clip.
    if (!removed.empty())
        clips.mutate([&](std::vector<VideoEditorClip>& edited) {
            std::erase_if(edited, [&](const VideoEditorClip& clip) { return clip.trackID == trackID; });
        });
    // Without this a text would keep the id of a clip that is no longer in the list.
    textClips.mutate([&](std::vector<VideoEditorTextClip>& texts) {
        for (auto& text : texts)
            if (text.linkedClipID && removed.contains(*text.linkedClipID))
                text.linkedClipID.reset();
    });
    for (const Uuid& clipID : removed)
        m_preMuteVolumes.erase(clipID);
    tracks.mutate([&](std::vector<VideoEditorTrack>& edited) {
        edited.erase(edited.begin() + static_cast<std::ptrdiff_t>(index));
    });

    // Selects the lane that moved into the freed place, or the last one: deleting index 2 of three
    // lanes gives min(2, 1) = 1. This must come before the clip selection, which looks on the
    // selected lane.
    if (selectedTrackID.peek() == trackID)
        selectedTrackID = tracks.peek()[std::min(index, tracks.peek().size() - 1)].id;
    // A removed selection falls to the first clip on the selected lane, then to the first clip in
    // the list, then to none.
    if (const auto& selected = selectedClipID.peek(); selected && removed.contains(*selected)) {
        const auto& rest = clips.peek();
        auto replacement = std::find_if(rest.begin(), rest.end(),
            [&](const VideoEditorClip& clip) { return clip.trackID == selectedTrackID.peek(); });
        if (replacement == rest.end())
            replacement = rest.begin();
        selectedClipID = replacement != rest.end() ? std::optional(replacement->id) : std::nullopt;
    }
    fitTimelineExtentToContent();
    commitEdit(std::move(undoState), std::nullopt, Refresh::rebuild);
}

void VideoEditorModel::duplicateClip(const Uuid& clipID)
{
    const std::ptrdiff_t index = indexOf(clips.peek(), clipID);
    if (index < 0)
        return;
    auto undoState = captureUndoState();
    VideoEditorClip copy = clips.peek()[static_cast<std::size_t>(index)].duplicated();
    const Uuid copyID = copy.id;
    // The copy goes directly behind its source in list order; its id was read above because the
    // clip is moved here.
    clips.mutate([&](std::vector<VideoEditorClip>& list) { list.insert(list.begin() + index + 1, std::move(copy)); });
    selectedClipID = copyID;
    fitTimelineExtentToContent();
    commitEdit(std::move(undoState), std::nullopt, Refresh::rebuild);
}

void VideoEditorModel::copyClip(const Uuid& clipID)
{
    const VideoEditorClip* clip = find(clips.peek(), clipID);
    // Holds a copy by value, so later edits to the clip do not change what is pasted. An unknown
    // id empties the clipboard.
    m_copiedClip = clip ? std::optional(*clip) : std::nullopt;
    if (clip)
        feedback = "Clip copied.";
}

void VideoEditorModel::pasteClip()
{
    if (!m_copiedClip)
        return;
    auto undoState = captureUndoState();
    // The clipboard keeps its clip, so it can be pasted again.
    VideoEditorClip pasted = m_copiedClip->duplicated();
    const Uuid pastedID = pasted.id;
    std::vector<VideoEditorClip> list = clips.peek();
    std::ptrdiff_t insertAt = -1;
    // A selected clip of the same kind decides both the lane and the place: the pasted clip goes
    // right behind it. Otherwise the default lane for the kind is used.
    if (const auto& selected = selectedClipID.peek()) {
        const std::ptrdiff_t index = indexOf(list, *selected);
        if (index >= 0 && list[static_cast<std::size_t>(index)].kind == pasted.kind) {
            pasted.trackID = list[static_cast<std::size_t>(index)].trackID;
            insertAt = index + 1;
        }
    }
    if (insertAt < 0) {
        pasted.trackID = defaultTrackID(pasted.kind);
        // Scans from the back for the lane's last clip, visiting 2, 1, 0 in a list of three, and
        // stops at once when there is no lane. If the lane holds no clips, insertAt stays negative
        // and the clip is appended to the list.
        for (std::size_t i = list.size(); pasted.trackID && i-- > 0;) {
            if (list[i].trackID == pasted.trackID) {
                insertAt = static_cast<std::ptrdiff_t>(i) + 1;
                break;
            }
        }
    }
    // Without a track of its kind the clip is kept with no lane (no timeline shows it).
    if (insertAt < 0)
        insertAt = static_cast<std::ptrdiff_t>(list.size());
    list.insert(list.begin() + insertAt, std::move(pasted));
    clips = std::move(list);
    selectedClipID = pastedID;
    fitTimelineExtentToContent();
    commitEdit(std::move(undoState), std::nullopt, Refresh::rebuild);
}

// Moves a video clip's sound to an audio clip on another lane at the same time. It does nothing
// for a clip that has no sound or no longer includes it, so detaching twice makes no second copy.
void VideoEditorModel::detachAudio(const Uuid& clipID)
{
    const VideoEditorClip* video = find(clips.peek(), clipID);
    if (!video || video->kind != VideoEditorMediaKind::video || !video->hasAudio || !video->includesAudio)
        return;
    std::optional<VideoEditorClip> audio = video->detachedAudioCopy();
    if (!audio)
        return;
    const auto& list = tracks.peek();
    const auto videoTrack = std::find_if(
        list.begin(), list.end(), [&](const VideoEditorTrack& track) { return track.id == video->trackID; });
    const std::optional<double> start = timelineStart(clipID);
    if (videoTrack == list.end() || !start)
        return;
    const auto trackIndex = static_cast<std::size_t>(videoTrack - list.begin());

    auto undoState = captureUndoState();
    // Only an empty audio lane qualifies, so the detached sound never shares a lane with existing
    // clips.
    const auto emptyAudio = [&](const VideoEditorTrack& track) {
        return track.kind == VideoEditorMediaKind::audio && !laneHoldsClips(clips.peek(), track.id);
    };
    std::optional<Uuid> target;
    // Prefers the empty audio lane right after the video's, then a new lane inserted there, and at
    // the track limit an empty audio lane anywhere. With a video lane followed by a filled audio
    // lane and room left, the new lane takes index 1 and the filled one moves to index 2.
    if (trackIndex + 1 < list.size() && emptyAudio(list[trackIndex + 1])) {
        target = list[trackIndex + 1].id;
    } else if (list.size() < static_cast<std::size_t>(VideoEditorTrack::maximumCount)) {
        const VideoEditorTrack created{
            Uuid::random(), VideoEditorMediaKind::audio, nextTrackName(VideoEditorMediaKind::audio)};
        target = created.id;
        tracks.mutate([&](std::vector<VideoEditorTrack>& edited) {
            edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(trackIndex) + 1, created);
        });
    } else if (const auto free = std::find_if(list.begin(), list.end(), emptyAudio); free != list.end()) {
        target = free->id;
    } else {
        // Neither list has changed yet, so returning drops the captured state without an undo
        // step.
        feedback = detachNeedsTrackMessage;
        return;
    }

    audio->trackID = target;
    // Stores the video's effective start explicitly, since a start derived from neighbouring clips
    // would not carry over to another lane.
    audio->timelineStart = start;
    const Uuid audioID = audio->id;
    // Switches the sound off in the video, or it would be included in both clips. `video` points
    // into this list and must not be used from here on.
    clips.mutate([&](std::vector<VideoEditorClip>& edited) {
        edited[static_cast<std::size_t>(indexOf(edited, clipID))].includesAudio = false;
    });
    clips.mutate([&](std::vector<VideoEditorClip>& edited) { edited.push_back(std::move(*audio)); });
    selectedClipID = audioID;
    selectedTrackID = target;
    fitTimelineExtentToContent();
    commitEdit(std::move(undoState), std::nullopt, Refresh::rebuild);
}

} // namespace quillfen
