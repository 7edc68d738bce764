// Moving the cuts of the video lanes onto a beat grid by changing the clips' end trims.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

// Goes through each lane that is not audio from its first clip to the last but one, whose end is
// the lane's last cut, and gives each cut the nearest beat its clip can reach. Returns one entry
// per clip changed.
std::vector<VideoEditorBeatAlignmentChange> VideoEditorModel::alignClipsToBeats(std::vector<double> beats)
{
    // NaN has to go before the sort, which needs values that can be ordered.
    std::erase_if(beats, [](double beat) { return !std::isfinite(beat) || beat < 0; });
    std::sort(beats.begin(), beats.end());
    std::vector<VideoEditorBeatAlignmentChange> changes;
    if (beats.empty())
        return changes;

    constexpr double shortest = VideoEditorClip::minimumSourceDuration;
    constexpr double trimTolerance = 0.001;
    // Captured before the first clip changes, so one undo step covers all lanes; unused when
    // nothing changes.
    auto undoState = captureUndoState();
    for (const auto& track : tracks.peek()) {
        if (track.kind == VideoEditorMediaKind::audio)
            continue;
        std::vector<Uuid> lane;
        for (const auto& clip : clips.peek())
            if (clip.trackID == track.id)
                lane.push_back(clip.id);
        if (lane.size() < 2)
            continue;
        double runningEnd = 0;
        for (std::size_t n = 0; n + 1 < lane.size(); ++n) {
            // Read afresh for each cut, since the previous round may have changed the list.
            const auto& list = clips.peek();
            const auto index = static_cast<std::size_t>(
                std::find_if(list.begin(), list.end(), [&](const VideoEditorClip& c) { return c.id == lane[n]; })
                - list.begin());
            VideoEditorClip clip = list[index];
            // Counts from where the previous clip ends after its own alignment, so an earlier
            // shift is carried along. A later placed start still holds.
            const double start = clip.timelineStart ? std::max(runningEnd, *clip.timelineStart) : runningEnd;
            const double currentEnd = start + clip.timelineDuration();
            // The longest the clip can last without moving its start trim.
            const VideoEditorTimeMap longest(clip.animation, clip.trimStart, clip.sourceDuration);
            std::optional<double> chosen;
            // With a start of 2 s, a current end of 5 s and room up to 7 s, beats at 4, 5.5 and 8
            // s give 5.5: 8 is out of reach and 4 is further away. On a tie the earlier beat
            // stays.
            for (const double beat : beats) {
                if (beat < start + shortest || beat > start + longest.end())
                    continue;
                if (!chosen || std::abs(beat - currentEnd) < std::abs(*chosen - currentEnd))
                    chosen = beat;
            }
            if (!chosen) {
                runningEnd = currentEnd;
                continue;
            }
            runningEnd = *chosen;
            // Turns the wanted length into a source time; what remains behind it is trimmed. At
            // normal speed, a 10 s source trimmed by 1 s at the start and wanted for 4 s reaches
            // source time 5 s, so the end trim is 5 s.
            const double trimEnd = std::max(clip.sourceDuration - longest.sourceTime(*chosen - start), 0.0);
            if (std::abs(trimEnd - clip.trimEnd) <= trimTolerance)
                continue;
            // Both trims are bounded so that together they leave at least the shortest length,
            // when the source has that much.
            clip.trimStart = std::min(std::max(clip.trimStart, 0.0), std::max(clip.sourceDuration - shortest, 0.0));
            clip.trimEnd = std::min(trimEnd, std::max(clip.sourceDuration - clip.trimStart - shortest, 0.0));
            // Must come before the length is read, because the trims have just changed.
            clip.rebuildTimeMap();
            const double length = clip.timelineDuration();
            // The fades must fit the new length; the fade-in is settled first and the fade-out
            // gets what is left.
            clip.fadeIn = std::min(std::max(clip.fadeIn, 0.0), length);
            clip.fadeOut = std::min(std::max(clip.fadeOut, 0.0), std::max(length - clip.fadeIn, 0.0));
            clips.mutate([&](std::vector<VideoEditorClip>& edited) { edited[index] = clip; });
            changes.push_back({clip.id, currentEnd, *chosen});
        }
    }
    if (changes.empty())
        return changes;
    fitTimelineExtentToContent();
    commitEdit(std::move(undoState), std::nullopt, Refresh::rebuild);
    return changes;
}

} // namespace quillfen
